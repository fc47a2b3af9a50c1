import { useCallback, useEffect, useState } from 'react';
import { Command, invoke } from '../contract';
import { baseName } from '../fileNames';
import { useAlive } from './useAlive';
import { useLatest } from './useLatest';

/** Which screenshots have a saved result (the list marks them), and loading one. */
export function useResults(onFailed: (error: unknown) => void) {
  const [withResult, setWithResult] = useState<ReadonlySet<string>>(new Set());
  const alive = useAlive();
  const latestOnFailed = useLatest(onFailed);
  const latestMarks = useLatest(withResult);

  const refresh = useCallback(() => {
    invoke(Command.get_result_files).then(
      (names: unknown) => {
        if (alive.current && Array.isArray(names)) setWithResult(new Set(names.filter((n): n is string => typeof n === 'string')));
      },
      () => undefined, // keep the marks as they were
    );
  }, [alive]);

  useEffect(refresh, [refresh]);

  /** The saved markup of a screenshot, or null when it has none (or it cannot be read). */
  const load = useCallback(
    async (filePath: string): Promise<string | null> => {
      if (!latestMarks.current.has(baseName(filePath))) return null;
      try {
        const markup = (await invoke(Command.load_result, { filePath })) as unknown;
        return typeof markup === 'string' ? markup : null;
      } catch (error) {
        latestOnFailed.current(error);
        return null;
      }
    },
    [latestMarks, latestOnFailed],
  );

  return { withResult, refresh, load };
}
