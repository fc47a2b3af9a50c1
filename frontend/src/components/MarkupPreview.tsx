import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Command, Event, invoke, listen, type PreviewStopReason } from '../contract';
import { usePreviewArea } from '../hooks/usePreviewArea';
import { megabytes } from '../largeMarkup';
import { DEFAULT_STACK, stackArgument } from '../stacks';

/** The largest markup the preview shows, in UTF-8 bytes (the back end refuses larger ones too). */
export const PREVIEW_MARKUP_LIMIT = 2 * 1024 * 1024;

const STOPPED_TEXT: Record<PreviewStopReason, string> = {
  hung: 'The preview stopped a script that did not finish',
  crashed: 'The preview stopped: its page crashed',
  memory: 'The preview stopped a page that used too much memory',
};

/** The markup's size in UTF-8 bytes, counted only when it may be above `limit`. */
function exceeds(markup: string, limit: number): number | null {
  if (markup.length * 3 <= limit) return null;
  const bytes = new TextEncoder().encode(markup).length;
  return bytes > limit ? bytes : null;
}


/**
 * Shows generated markup. The page itself only holds the place: the markup runs in a web view of
 * the back end's, in a process of its own, laid over this element, so that a script in it that
 * never ends or eats memory cannot reach this page or the bridge. When that view was stopped,
 * or the markup is too large, a notice stands here instead until the next change.
 */
interface Props {
  markup: string;
  stack?: string;
  /** The screenshot the markup's picture regions are cut from. */
  screenshotPath?: string;
  /** The width the page is laid out at (CSS pixels); null: the area's own. */
  viewportWidth?: number | null;
}

export function MarkupPreview({ markup, stack = DEFAULT_STACK.id, screenshotPath = '', viewportWidth = null }: Props) {
  const area = useRef<HTMLDivElement>(null);
  // Both stand until the next markup is sent: the back end shows the view again with it.
  const [stopped, setStopped] = useState<PreviewStopReason | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const tooLarge = useMemo(() => exceeds(markup, PREVIEW_MARKUP_LIMIT), [markup]);

  useEffect(
    () =>
      listen(Event.preview_stopped, ({ reason }) => {
        setStopped(reason in STOPPED_TEXT ? reason : 'crashed');
      }),
    [],
  );

  // A new markup clears what stood for the one before (set while rendering, not after it).
  const [noticeFor, setNoticeFor] = useState(markup);
  if (noticeFor !== markup) {
    setNoticeFor(markup);
    setStopped(null);
    setFailure(null);
  }

  // Sent before the page paints the change (a layout effect), not a frame after it: the preview
  // is drawn by another process, which starts on it the sooner.
  useLayoutEffect(() => {
    if (tooLarge !== null) return;
    // The screenshot fills the picture regions the markup marks.
    const screenshot = screenshotPath === '' ? {} : { filePath: screenshotPath };
    invoke(Command.load_preview, { markup, ...stackArgument(stack), ...screenshot }).catch((error: unknown) => setFailure(String(error)));
  }, [markup, stack, tooLarge, screenshotPath]);

  let notice: string | null = null;
  if (tooLarge !== null) {
    notice = `This markup is too large to preview (${megabytes(tooLarge)}; the preview shows up to ${megabytes(PREVIEW_MARKUP_LIMIT)})`;
  } else if (stopped !== null) {
    notice = STOPPED_TEXT[stopped];
  } else if (failure !== null) {
    notice = `The preview could not be shown: ${failure}`;
  }
  usePreviewArea(area, notice === null, viewportWidth);

  return (
    // Narrower than the area, the page's width is the preview's; wider, the back end draws it smaller.
    <div ref={area} className="markup-preview" role="region" aria-label="Preview" style={viewportWidth === null ? undefined : { maxWidth: viewportWidth }}>
      {notice !== null && (
        <p className="markup-preview-notice" role="status">
          {notice}
        </p>
      )}
    </div>
  );
}
