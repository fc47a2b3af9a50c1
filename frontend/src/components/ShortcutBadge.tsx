import { useEffect, useState } from 'react';
import { Command, invoke } from '../contract';

/** The capture shortcut as the desktop names it, asked of the back end, which owns the binding. */
export function ShortcutBadge() {
  const [text, setText] = useState('');
  useEffect(() => {
    let alive = true;
    invoke(Command.get_shortcut_display_text)
      .then((value) => {
        if (alive && typeof value === 'string') setText(value);
      })
      .catch((error: unknown) => console.error(error));
    return () => {
      alive = false;
    };
  }, []);
  return <span className="badge">{text}</span>;
}
