import { useEffect } from 'react';
import { Command, invoke } from '../contract';

/**
 * Tells the back end while a screenshot's results are open, so that its renderer is ready for the
 * score of the next answer or edit (a cold one starts a web process) and is let go once they close.
 */
export function useResultsOpen(open: boolean): void {
  useEffect(() => {
    if (!open) return undefined;
    invoke(Command.set_results_open, { open: true }).catch(() => {});
    return () => {
      invoke(Command.set_results_open, { open: false }).catch(() => {});
    };
  }, [open]);
}
