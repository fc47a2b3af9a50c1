import { useEffect } from 'react';
import { useLatest } from './hooks/useLatest';

/** True when a key press is meant for the view: no modifier held and the focus not in an editable element. */
export function isPlainViewKey(event: KeyboardEvent): boolean {
  if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return false;
  return !isEditable(document.activeElement) && !isEditable(event.target);
}

/** True when the key press goes to a focused button or link, whose own action Enter should run. */
export function isOnControl(event: KeyboardEvent): boolean {
  const target = event.target instanceof Element ? event.target : document.activeElement;
  return target instanceof Element && target.closest('button, a[href], [role="button"], summary') !== null;
}

/** Opens the default context menu only where it helps (text fields, the editor): its Reload would drop the result. */
export function usePageContextMenu(): void {
  useEffect(() => {
    const listener = (event: MouseEvent) => {
      if (!isEditable(event.target)) event.preventDefault();
    };
    document.addEventListener('contextmenu', listener);
    return () => document.removeEventListener('contextmenu', listener);
  }, []);
}

export function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.closest('input, textarea, select')) return true;
  return target.isContentEditable || target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

/** Listens to key presses on the whole document while the calling component is mounted and `active`. */
export function useDocumentKeydown(handler: (event: KeyboardEvent) => void, active = true): void {
  const latest = useLatest(handler);
  useEffect(() => {
    if (!active) return undefined;
    const listener = (event: KeyboardEvent) => latest.current(event);
    document.addEventListener('keydown', listener);
    return () => document.removeEventListener('keydown', listener);
  }, [active, latest]);
}
