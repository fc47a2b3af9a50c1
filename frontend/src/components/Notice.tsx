export interface NoticeContent {
  text: string;
  advice: string | null;
  /** A button that leads to where the user can act on the advice. */
  action?: { label: string; run: () => void };
}

/** A failure shown inline where the user is; it stays until dismissed or replaced. */
export function Notice({ notice, onDismiss }: { notice: NoticeContent; onDismiss: () => void }) {
  return (
    <div className="notice" role="alert">
      <div className="notice-body">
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
