import { Command, invoke } from '../../contract';
import { stackArgument } from '../../stacks';

/** Edits are saved once typing pauses for this long. */
export const EDIT_SAVE_DELAY_MS = 500;

/** Where an edit belongs: a screenshot's result as one revision of the code on screen showed it. */
export interface EditTarget {
  filePath: string;
  revision: number;
  /** The output stack of the code edited: an edit made a version keeps it. */
  stack: string;
}

interface Callbacks {
  /** A save reached the disk; `versions` is the new listing when it made a version. */
  onSaved: (filePath: string, versions: unknown) => void;
  onFailed: (error: unknown) => void;
}

/**
 * Saves the user's edits of a kept result. The first save of an editing stretch (the edits of
 * one revision of the code on screen) keeps the edit as a new version, marked edited, so the
 * version it was made from stays as it was; later saves of the same stretch update that new
 * version. An empty document is never saved over a result. Saves run one at a time, in order.
 */
export function createEditSaver({ onSaved, onFailed }: Callbacks) {
  let pending: { timer: ReturnType<typeof setTimeout>; target: EditTarget; run: () => Promise<void> } | null = null;
  let queue: Promise<void> = Promise.resolve();
  let stretchWithVersion = '';

  const save = (target: EditTarget, markup: string): Promise<void> => {
    queue = queue.then(async () => {
      if (markup.trim() === '') return;
      const stretch = `${target.revision}\n${target.filePath}`;
      try {
        if (stretch !== stretchWithVersion) {
          const versions = await invoke(Command.add_result_version, {
            filePath: target.filePath,
            markup,
            score: null,
            edited: true,
            ...stackArgument(target.stack),
          });
          stretchWithVersion = stretch;
          onSaved(target.filePath, versions);
        } else {
          await invoke(Command.store_result, { filePath: target.filePath, markup });
          onSaved(target.filePath, null);
        }
      } catch (error) {
        onFailed(error);
      }
    });
    return queue;
  };

  /** Saves an edit still waiting at once; resolves when it and every save before it have ended. */
  const flush = (): Promise<void> => {
    const waiting = pending;
    pending = null;
    if (!waiting) return queue;
    clearTimeout(waiting.timer);
    return waiting.run();
  };

  /** Saves `markup` once typing pauses; a newer edit of the same stretch replaces one still waiting. */
  const schedule = (target: EditTarget, markup: string) => {
    if (target.filePath === '') return;
    if (pending && (pending.target.filePath !== target.filePath || pending.target.revision !== target.revision)) {
      void flush(); // an edit of another stretch is saved where it was typed
    }
    if (pending) clearTimeout(pending.timer);
    const run = () => save(target, markup);
    pending = {
      run,
      target,
      timer: setTimeout(() => {
        pending = null;
        void run();
      }, EDIT_SAVE_DELAY_MS),
    };
  };

  return { schedule, flush };
}

export type EditSaver = ReturnType<typeof createEditSaver>;
