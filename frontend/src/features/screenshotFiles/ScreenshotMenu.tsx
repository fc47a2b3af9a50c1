import { useEffect, useLayoutEffect, useRef, useState } from 'react';

export interface MenuPlace {
  path: string;
  x: number;
  y: number;
}

interface Props {
  place: MenuPlace;
  onClose: () => void;
  onGenerate: (path: string) => void;
  onShowFolder: () => void;
  onCopy: (path: string) => void;
  onRename: (path: string) => void;
  onDelete: (path: string) => void;
}

/** The right-click menu of a list entry; Escape or a click elsewhere closes it. */
export function ScreenshotMenu({ place, onClose, onGenerate, onShowFolder, onCopy, onRename, onDelete }: Props) {
  const menu = useRef<HTMLDivElement>(null);
  // Opened near the window's bottom or right edge, the menu moves up or left to stay whole.
  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const { width, height } = element.getBoundingClientRect();
    element.style.left = `${Math.max(0, Math.min(place.x, window.innerWidth - width - 4))}px`;
    element.style.top = `${Math.max(0, Math.min(place.y, window.innerHeight - height - 4))}px`;
  }, [place]);
  useEffect(() => {
    menu.current?.querySelector('button')?.focus();
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent && event.key !== 'Escape') return;
      if (event instanceof MouseEvent && menu.current?.contains(event.target as Node)) return;
      // Escape closes the menu only, not the screenshot in view (the page's own Escape).
      if (event instanceof KeyboardEvent) event.stopPropagation();
      onClose();
    };
    document.addEventListener('keydown', close, true);
    document.addEventListener('mousedown', close);
    return () => {
      document.removeEventListener('keydown', close, true);
      document.removeEventListener('mousedown', close);
    };
  }, [onClose]);
  const items: [string, () => void][] = [
    ['Generate', () => onGenerate(place.path)],
    ['Open in file manager', onShowFolder],
    ['Copy image', () => onCopy(place.path)],
    ['Rename…', () => onRename(place.path)],
    ['Delete', () => onDelete(place.path)],
  ];
  return (
    <div ref={menu} className="screenshot-menu" role="menu" style={{ left: place.x, top: place.y }}>
      {items.map(([label, run]) => (
        <button
          key={label}
          type="button"
          role="menuitem"
          onClick={() => {
            onClose();
            run();
          }}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/** The new name of a screenshot: Enter renames, Escape leaves it. */
export function RenameBox({ path, place, onRename, onCancel }: { path: string; place: { x: number; y: number }; onRename: (path: string, name: string) => void; onCancel: () => void }) {
  const current = path.slice(path.lastIndexOf('/') + 1);
  const [name, setName] = useState(current.endsWith('.png') ? current.slice(0, -4) : current);
  return (
    <form
      className="screenshot-rename"
      style={{ left: place.x, top: place.y }}
      onSubmit={(event) => {
        event.preventDefault();
        onRename(path, name);
      }}
    >
      <label>
        New name
        <input
          autoFocus
          value={name}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            event.stopPropagation();
            onCancel();
          }}
        />
      </label>
      <button type="submit" className="btn btn-primary">
        Rename
      </button>
    </form>
  );
}
