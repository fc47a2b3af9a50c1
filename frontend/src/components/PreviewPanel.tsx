import type { FormEvent, ReactNode } from 'react';
import { isOnControl, isPlainViewKey, useDocumentKeydown } from '../keys';
import { ScreenshotImage } from './ScreenshotImage';
import { TakeScreenshotHint } from './ShortcutBadge';

interface Props {
  screenshotPath: string;
  onGenerate: () => void;
  onDiscard: () => void;
  /** The choice of output stack, beside "Generate". */
  stackChoice?: ReactNode;
  /** The ways to capture, while there is no screenshot. */
  captureEntries?: ReactNode;
}

export function PreviewPanel({ screenshotPath, onGenerate, onDiscard, stackChoice, captureEntries }: Props) {
  const hasScreenshot = screenshotPath !== '';
  useDocumentKeydown((event) => {
    if (!isPlainViewKey(event)) return;
    if (event.key === 'Enter') {
      if (isOnControl(event)) return; // Enter presses the focused button (Discard, the gear, a list entry)
      event.preventDefault();
      onGenerate();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onDiscard();
    }
  }, hasScreenshot);

  if (!hasScreenshot) {
    return (
      <div className="preview-panel preview-empty">
        <h2 className="preview-hint">
          <TakeScreenshotHint />
        </h2>
        {captureEntries}
      </div>
    );
  }

  const submit = (event: FormEvent) => {
    event.preventDefault();
    onGenerate();
  };
  return (
    <div className="preview-panel">
      <form className="preview-actions" onSubmit={submit}>
        <button type="submit" className="btn btn-primary">
          Generate code from screenshot [↩]
        </button>
        {stackChoice}
        <button type="button" className="btn btn-warning" onClick={onDiscard}>
          Discard screenshot [esc]
        </button>
      </form>
      <div className="preview-screenshot">
        <ScreenshotImage path={screenshotPath} />
      </div>
    </div>
  );
}
