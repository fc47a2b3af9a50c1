import { useVirtualizer } from '@tanstack/react-virtual';
import { useLayoutEffect, useRef, useState } from 'react';
import { thumbnailSrc } from '../bridge';
import { baseName } from '../fileNames';
import { useLatest } from '../hooks/useLatest';
import { Picture } from './Picture';

interface Props {
  screenshots: string[];
  /** Names of the screenshots that have a saved result. */
  withResult: ReadonlySet<string>;
  onSelect: (path: string) => void;
  /** A right-click on an entry, at the pointer (page pixels). */
  onMenu?: (place: { path: string; x: number; y: number }) => void;
  /** Screenshots chosen together (Ctrl+click adds or removes one, Shift+click a run of them). */
  picked?: readonly string[];
  onPick?: (path: string, how: 'toggle' | 'range') => void;
}

/** Every row is this tall (CSS pixels), so the list's height is known before any picture loads. */
export const ROW_HEIGHT = 128;
/** The box a thumbnail is fitted into (CSS pixels); rows pad it by 4 pixels all round. */
const THUMBNAIL_WIDTH = 184;
const THUMBNAIL_HEIGHT = 120;
/** Rows rendered above and below the visible ones. */
const OVERSCAN = 6;

/** The thumbnail box in device pixels, so pictures are sharp on scaled displays and no larger. */
function thumbnailBox(): { width: number; height: number } {
  const scale = Math.min(Math.max(window.devicePixelRatio || 1, 1), 4);
  return { width: Math.round(THUMBNAIL_WIDTH * scale), height: Math.round(THUMBNAIL_HEIGHT * scale) };
}

/** The row at the top of the view and how far into it the view starts. */
interface Anchor {
  path: string;
  offset: number;
}

/**
 * Keeps the rows in view where they are when the list changes above them (a capture arrives):
 * the view stays on the same screenshot unless it was at the very top, where the newest shows.
 */
function useScrollAnchor(screenshots: string[]) {
  const scroller = useRef<HTMLDivElement>(null);
  const anchor = useRef<Anchor | null>(null);
  const listed = useLatest(screenshots);

  const remember = () => {
    const top = scroller.current?.scrollTop ?? 0;
    const index = Math.floor(top / ROW_HEIGHT);
    const path = listed.current[index];
    anchor.current = top > 0 && path !== undefined ? { path, offset: top - index * ROW_HEIGHT } : null;
  };

  useLayoutEffect(() => {
    const element = scroller.current;
    const kept = anchor.current;
    if (!element || !kept) return;
    const index = screenshots.indexOf(kept.path);
    if (index < 0) return;
    const top = index * ROW_HEIGHT + kept.offset;
    if (Math.abs(element.scrollTop - top) >= 1) element.scrollTop = top;
  }, [screenshots]);

  return { scroller, remember };
}

/** Saved screenshots, newest first: only the rows in view (and a margin) are in the page. */
export function ScreenshotList({ screenshots, withResult, onSelect, onMenu, picked = [], onPick }: Props) {
  const { scroller, remember: rememberAnchor } = useScrollAnchor(screenshots);
  // Pictures that have loaded once show at once when their row comes back.
  const [loaded] = useState(() => new Set<string>());
  const [box] = useState(thumbnailBox);
  const virtualizer = useVirtualizer({
    count: screenshots.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (index) => screenshots[index] ?? index,
    overscan: OVERSCAN,
  });
  // While the list flies past, rows show their placeholders; pictures are asked for only
  // where the view comes to rest, so no worker is busy with rows long gone.
  const settled = !virtualizer.isScrolling;

  return (
    <div ref={scroller} className="screenshot-list" onScroll={rememberAnchor}>
      <ul aria-label="Screenshots" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => {
          const path = screenshots[row.index];
          const name = baseName(path);
          const hasResult = withResult.has(name);
          const showPicture = settled || loaded.has(path);
          const isPicked = picked.length > 1 && picked.includes(path);
          return (
            <li
              key={row.key}
              className={['screenshot-entry', hasResult ? 'has-result' : '', isPicked ? 'picked' : ''].filter(Boolean).join(' ')}
              style={{ transform: `translateY(${row.start}px)`, height: ROW_HEIGHT }}
            >
              <button type="button" className="screenshot-entry-button" title={path} aria-pressed={picked.length > 1 ? isPicked : undefined}
                onClick={(event) => {
                  if (onPick && (event.ctrlKey || event.metaKey)) return onPick(path, 'toggle');
                  if (onPick && event.shiftKey) return onPick(path, 'range');
                  onSelect(path);
                }}
                onContextMenu={(event) => {
                  event.preventDefault();
                  onMenu?.({ path, x: event.clientX, y: event.clientY });
                }}
              >
                <span className="screenshot-thumbnail">
                  {/* The name, not the path: alt text shows when the picture cannot load. */}
                  {showPicture && (
                    <Picture
                      src={thumbnailSrc(path, box.width, box.height)}
                      alt={name}
                      loading="lazy"
                      decoding="async"
                      draggable={false}
                      onLoad={() => loaded.add(path)}
                    />
                  )}
                </span>
                {hasResult && (
                  <span className="result-mark" title="Has generated code">
                    code
                  </span>
                )}
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
