import { useCallback, useEffect, useState } from 'react';
import { Command, Event, invoke, listen } from '../contract';
import { useAlive } from './useAlive';

async function fetchScreenshots(): Promise<string[] | null> {
  try {
    const files = (await invoke(Command.get_screenshot_files)) as unknown;
    if (files === null) return [];
    return Array.isArray(files) ? files.filter((file): file is string => typeof file === 'string') : null;
  } catch {
    return null; // keep the list as it was
  }
}

/** The saved screenshots and the current one; a new capture becomes the current screenshot. */
export function useScreenshots() {
  const [screenshots, setScreenshots] = useState<string[]>([]);
  const [screenshotPath, setScreenshotPath] = useState('');
  const alive = useAlive();

  const refresh = useCallback(() => {
    void fetchScreenshots().then((files) => {
      if (files && alive.current) setScreenshots(files);
    });
  }, [alive]);

  useEffect(() => {
    refresh();
    return listen(Event.on_screenshot, (path: unknown) => {
      refresh();
      if (typeof path === 'string') setScreenshotPath(path);
    });
  }, [refresh]);

  return { screenshots, screenshotPath, setScreenshotPath };
}
