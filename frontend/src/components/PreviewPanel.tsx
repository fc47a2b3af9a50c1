import type { FormEvent } from 'react';
import { isPlainViewKey, useDocumentKeydown } from '../keys';
import { ScreenshotImage } from './ScreenshotImage';
import { ShortcutBadge } from './ShortcutBadge';

interface Props {
  screenshotPath: string;
  onGenerate: () => void;
  onDiscard: () => void;
}

export function PreviewPanel({ screenshotPath, onGenerate, onDiscard }: Props) {
  const hasScreenshot = screenshotPath !== '';
  useDocumentKeydown((event) => {
    if (!isPlainViewKey(event)) return;
    if (event.key === 'Enter') {
      // Also keeps a focused button from turning the same key into a second submit.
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
          <ShortcutBadge /> to take screenshot
        </h2>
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
