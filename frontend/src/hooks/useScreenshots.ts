import { useCallback, useEffect, useState } from 'react';
import { Command, invoke } from '../contract';
import { useAlive } from './useAlive';

/** The performance mark set once the first listing is on screen. */
export const SCREENSHOTS_DRAWN_MARK = 'notewick:screenshots-drawn';

async function fetchScreenshots(): Promise<string[] | null> {
  try {
    const files = (await invoke(Command.get_screenshot_files)) as unknown;
    if (files === null) return [];
    return Array.isArray(files) ? files.filter((file): file is string => typeof file === 'string') : null;
  } catch {
    return null; // keep the list as it was
  }
}

/** The saved screenshots, newest first, listed at start and on `refresh` (after every capture). */
export function useScreenshots() {
  const [screenshots, setScreenshots] = useState<string[]>([]);
  const [listed, setListed] = useState(false);
  const alive = useAlive();

  const refresh = useCallback(() => {
    void fetchScreenshots().then((files) => {
      if (!alive.current) return;
      if (files) setScreenshots(files);
      setListed(true);
    });
  }, [alive]);

  // Marks the first frame after the first listing was drawn, for the start-up benchmarks.
  useEffect(() => {
    if (listed) requestAnimationFrame(() => performance.mark?.(SCREENSHOTS_DRAWN_MARK));
  }, [listed]);

  useEffect(refresh, [refresh]);

  return { screenshots, refresh };
}
