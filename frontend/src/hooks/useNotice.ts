import { useCallback, useEffect, useRef, useState } from 'react';
import type { NoticeContent, NoticeTone } from '../components/Notice';
import { describeFailure } from '../failures';

/** How long a flashed notice ("Copied") stays. */
export const FLASH_MS = 2000;

/** The notice shown above the panels: a failure with what to do about it, or a short message. */
export function useNotice(openSettings: () => void) {
  const [notice, setNotice] = useState<NoticeContent | null>(null);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const replace = useCallback((next: NoticeContent | null) => {
    if (flashTimer.current !== null) clearTimeout(flashTimer.current);
    flashTimer.current = null;
    setNotice(next);
  }, []);
  useEffect(() => () => {
    if (flashTimer.current !== null) clearTimeout(flashTimer.current);
  }, []);

  const showFailure = useCallback(
    (prefix: string, error: unknown, model: string, service?: string) => {
      const failure = describeFailure(error, model, service);
      const action = failure.action ? { label: failure.action, run: openSettings } : undefined;
      replace({ headline: failure.headline, text: prefix + failure.text, tone: 'error', advice: failure.advice, action });
    },
    [openSettings, replace],
  );
  const show = useCallback((text: string, tone: NoticeTone = 'info') => replace({ text, tone, advice: null }), [replace]);
  /** A success that needs no answer: shown for a moment, then gone unless replaced meanwhile. */
  const flash = useCallback(
    (text: string) => {
      replace({ text, tone: 'success', advice: null });
      flashTimer.current = setTimeout(() => {
        flashTimer.current = null;
        setNotice(null);
      }, FLASH_MS);
    },
    [replace],
  );
  /** A notice with a button, shown for `ms`; `expired` runs unless the button was pressed or the notice replaced. */
  const offer = useCallback(
    (text: string, action: { label: string; run: () => void }, ms: number, expired: () => void) => {
      let settled = false;
      const settle = () => {
        const first = !settled;
        settled = true;
        return first;
      };
      replace({ text, tone: 'info', advice: null, action: { label: action.label, run: () => settle() && (setNotice(null), action.run()) } });
      flashTimer.current = setTimeout(() => {
        flashTimer.current = null;
        setNotice(null);
        if (settle()) expired();
      }, ms);
      return () => {
        if (settle()) expired();
      };
    },
    [replace],
  );
  const clear = useCallback(() => replace(null), [replace]);
  /** Clears a failure once the same kind of action next succeeds, leaving other notices be. */
  const clearFailure = useCallback(() => setNotice((current) => (current?.tone === 'error' ? null : current)), []);

  return { notice, show, flash, offer, clear, clearFailure, showFailure };
}
