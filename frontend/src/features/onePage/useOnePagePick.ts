import { useState } from 'react';

/**
 * The screenshots chosen together after a Ctrl+click (`toggle`: adds or removes one) or a
 * Shift+click (`range`: adds the run of the list from the last chosen to the one clicked), in the
 * order they were chosen. With none chosen yet, the screenshot in view is the first.
 */
export function nextPicked(picked: readonly string[], screenshots: readonly string[], inView: string, path: string, how: 'toggle' | 'range'): string[] {
  const start = picked.length > 0 ? [...picked] : inView !== '' && inView !== path && screenshots.includes(inView) ? [inView] : [];
  if (how === 'toggle') return start.includes(path) ? start.filter((p) => p !== path) : [...start, path];
  const anchor = start.at(-1);
  const from = anchor === undefined ? -1 : screenshots.indexOf(anchor);
  const to = screenshots.indexOf(path);
  if (from < 0 || to < 0) return [...start.filter((p) => p !== path), path];
  const run = screenshots.slice(Math.min(from, to), Math.max(from, to) + 1);
  if (to < from) run.reverse();
  return [...start, ...run.filter((p) => !start.includes(p))];
}

/** The screenshots chosen together for one page: a plain click starts again from that one. */
export function useOnePagePick(screenshots: readonly string[], inView: string) {
  const [picked, setPicked] = useState<string[]>([]);
  // A screenshot deleted meanwhile is no longer chosen.
  const listed = picked.filter((path) => screenshots.includes(path));
  const pick = (path: string, how: 'toggle' | 'range') => setPicked(nextPicked(listed, screenshots, inView, path, how));
  return { picked: listed, pick, clear: () => setPicked([]), chooseOne: (path: string) => setPicked([path]) };
}
