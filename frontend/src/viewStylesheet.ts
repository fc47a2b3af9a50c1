import { useLayoutEffect } from 'react';

export const MAIN_VIEW_STYLESHEET = '/assets/main-view.css';
export const OVERLAY_VIEW_STYLESHEET = '/assets/overlay-view.css';

/** Adds a view's stylesheet to the document head once per page; rendering does not wait for it. */
export function attachStylesheet(href: string): void {
  const present = [...document.head.querySelectorAll('link[rel="stylesheet"]')].some(
    (link) => link.getAttribute('href') === href,
  );
  if (present) return;
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  document.head.appendChild(link);
}

export function useViewStylesheet(href: string): void {
  useLayoutEffect(() => attachStylesheet(href), [href]);
}
