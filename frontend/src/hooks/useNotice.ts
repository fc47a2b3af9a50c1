import { useCallback, useState } from 'react';
import type { NoticeContent } from '../components/Notice';
import { describeFailure } from '../failures';

/** The notice shown above the panels: a failure with what to do about it, or a short message. */
export function useNotice(openSettings: () => void) {
  const [notice, setNotice] = useState<NoticeContent | null>(null);

  const showFailure = useCallback(
    (prefix: string, error: unknown, model: string) => {
      const failure = describeFailure(error, model);
      const action = failure.action ? { label: failure.action, run: openSettings } : undefined;
      setNotice({ text: prefix + failure.text, advice: failure.advice, action });
    },
    [openSettings],
  );
  const show = useCallback((text: string) => setNotice({ text, advice: null }), []);
  const clear = useCallback(() => setNotice(null), []);

  return { notice, show, clear, showFailure };
}
