import { useEffect, useState } from 'react';
import { Command, Event, invoke, listen, type ShortcutBinding } from '../contract';

/** A reply or event payload as a binding; null for anything else (it crosses a process boundary). */
export function shortcutBindingOf(value: unknown): ShortcutBinding | null {
  if (value === null || typeof value !== 'object') return null;
  const { state, keys } = value as Record<string, unknown>;
  if (state === 'bound') return typeof keys === 'string' && keys !== '' ? { state, keys } : null;
  return state === 'binding' || state === 'none' ? { state } : null;
}

// The last answer any view had: a view shown again (a panel after Settings) starts from it rather
// than from nothing while it asks.
let lastKnown: ShortcutBinding = { state: 'binding' };

/**
 * What presses the capture shortcut, asked of the back end, which owns the binding, and followed as
 * the desktop changes it (a binding that comes after the page asked). `binding` until the answer.
 */
export function useShortcutBinding(): ShortcutBinding {
  const [binding, setBinding] = useState<ShortcutBinding>(lastKnown);
  useEffect(() => {
    let alive = true;
    const take = (value: unknown) => {
      const taken = shortcutBindingOf(value);
      if (!taken) return;
      lastKnown = taken;
      if (alive) setBinding(taken);
    };
    // Subscribed before asking: the answers arrive in the order the back end sent them.
    const unlisten = listen(Event.shortcut_binding, take);
    invoke(Command.get_shortcut_binding)
      .then(take)
      .catch((error: unknown) => console.error(error));
    return () => {
      alive = false;
      unlisten();
    };
  }, []);
  return binding;
}
