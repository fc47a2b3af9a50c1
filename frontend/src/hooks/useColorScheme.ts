import { useEffect, useState } from 'react';

export type ColorScheme = 'light' | 'dark';

/** The desktop's light or dark preference as the shell set it on the page's root; dark without one. */
export function currentColorScheme(): ColorScheme {
  return document.documentElement.dataset.colorScheme === 'light' ? 'light' : 'dark';
}

/** The scheme, followed as the shell changes it (the `color_scheme` event sets the root's attribute). */
export function useColorScheme(): ColorScheme {
  const [scheme, setScheme] = useState(currentColorScheme);
  useEffect(() => {
    const observer = new MutationObserver(() => setScheme(currentColorScheme()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-color-scheme'] });
    setScheme(currentColorScheme());
    return () => observer.disconnect();
  }, []);
  return scheme;
}
