import { type RefObject, useEffect } from 'react';
import { Command, invoke, type PreviewArea } from '../contract';

/** Points sampled across the area (3 by 3) to tell whether something of the page lies over it. */
const SAMPLES = [0.02, 0.5, 0.98];

/**
 * Whether every sampled point inside the viewport hits the element or something inside it. The
 * native preview is drawn above the whole page, so a dialog, a menu or the settings panel over
 * the area would be hidden under it: the preview is hidden instead while anything covers it.
 */
function uncovered(element: HTMLElement, rect: DOMRect): boolean {
  if (typeof document.elementFromPoint !== 'function') return true;
  let inside = 0;
  for (const fx of SAMPLES) {
    for (const fy of SAMPLES) {
      const x = rect.left + rect.width * fx;
      const y = rect.top + rect.height * fy;
      if (x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight) continue;
      inside += 1;
      const hit = document.elementFromPoint(x, y);
      if (!hit || !element.contains(hit)) return false;
    }
  }
  return inside > 0;
}

function measure(element: HTMLElement, active: boolean, viewportWidth: number | null): PreviewArea {
  const rect = element.getBoundingClientRect();
  const x = Math.round(rect.left);
  const y = Math.round(rect.top);
  const width = Math.round(rect.right) - x;
  const height = Math.round(rect.bottom) - y;
  const visible = active && element.isConnected && width > 0 && height > 0 && uncovered(element, rect);
  return viewportWidth === null ? { x, y, width, height, visible } : { x, y, width, height, visible, viewportWidth };
}

const nextFrame =
  typeof requestAnimationFrame === 'function'
    ? (run: () => void) => requestAnimationFrame(run)
    : (run: () => void) => window.setTimeout(run, 16);
const cancelFrame = typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame : window.clearTimeout;

/**
 * Keeps the native preview over `ref`'s element: its place and size follow the element, and it is
 * shown only while `active` and nothing of the page covers the element. Measured at most once a
 * frame, after any change to the page's layout; sent only when the area changed.
 */
export function usePreviewArea(ref: RefObject<HTMLElement | null>, active: boolean, viewportWidth: number | null = null): void {
  useEffect(() => {
    const element = ref.current;
    if (!element) return undefined;
    let frame = 0;
    let sent = '';
    let last: PreviewArea = { x: 0, y: 0, width: 0, height: 0, visible: false };
    const send = (area: PreviewArea) => {
      const key = JSON.stringify(area);
      if (key === sent) return;
      sent = key;
      last = area;
      invoke(Command.place_preview, area).catch(() => {
        // The next change of layout sends the area again.
        sent = '';
      });
    };
    const update = () => {
      frame = 0;
      send(measure(element, active, viewportWidth));
    };
    const schedule = () => {
      if (frame === 0) frame = nextFrame(update);
    };
    schedule();
    const resized = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
    resized?.observe(element);
    // Dialogs and panels appear, panels are dragged: any change to the page may move or cover the area.
    const changed = new MutationObserver(schedule);
    changed.observe(document.body, { subtree: true, childList: true, attributes: true });
    window.addEventListener('resize', schedule);
    window.addEventListener('scroll', schedule, true);
    return () => {
      if (frame !== 0) cancelFrame(frame);
      resized?.disconnect();
      changed.disconnect();
      window.removeEventListener('resize', schedule);
      window.removeEventListener('scroll', schedule, true);
      invoke(Command.place_preview, { ...last, visible: false }).catch(() => {});
    };
  }, [ref, active, viewportWidth]);
}
