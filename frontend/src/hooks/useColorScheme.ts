import { useSyncExternalStore } from 'react';

export type ColorScheme = 'light' | 'dark';

/** The desktop's light or dark preference as the shell set it on the page's root; dark without one. */
export function currentColorScheme(): ColorScheme {
  return document.documentElement.dataset.colorScheme === 'light' ? 'light' : 'dark';
}

// The root's attribute is the store: the `color_scheme` event sets it.
function followColorScheme(changed: () => void): () => void {
  const observer = new MutationObserver(changed);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-color-scheme'] });
  return () => observer.disconnect();
}

/** The scheme, followed as the shell changes it. */
export function useColorScheme(): ColorScheme {
  return useSyncExternalStore(followColorScheme, currentColorScheme);
}
