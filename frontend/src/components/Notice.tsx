/** A failure to act on, a thing done, or a word on what is going on: each looks its own. */
export type NoticeTone = 'error' | 'success' | 'info';

export interface NoticeContent {
  /** A line above the text, naming what failed in the user's words. */
  headline?: string | null;
  text: string;
  tone: NoticeTone;
  advice: string | null;
  /** A button that leads to where the user can act on the advice. */
  action?: { label: string; run: () => void };
}

/** A notice shown inline where the user is; it stays until dismissed or replaced. */
export function Notice({ notice, onDismiss }: { notice: NoticeContent; onDismiss: () => void }) {
  // Only a failure interrupts a screen reader; the others are read when it is idle.
  return (
    <div className={`notice notice-${notice.tone}`} role={notice.tone === 'error' ? 'alert' : 'status'}>
      <div className="notice-body">
        {notice.headline && <p className="notice-headline">{notice.headline}</p>}
        <p className="notice-text">{notice.text}</p>
        {notice.advice && <p className="notice-advice">{notice.advice}</p>}
      </div>
      {notice.action && (
        <button type="button" className="btn btn-blue" onClick={notice.action.run}>
          {notice.action.label}
        </button>
      )}
      <button type="button" className="btn notice-dismiss" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
