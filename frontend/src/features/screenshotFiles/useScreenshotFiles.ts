import { useCallback, useState } from 'react';
import { Command, invoke } from '../../contract';
import { baseName } from '../../fileNames';
import { useDocumentKeydown, isEditable } from '../../keys';
import { useLatest } from '../../hooks/useLatest';
import type { MenuPlace } from './ScreenshotMenu';

/** How long a deletion can be undone. */
export const UNDO_MS = 8000;

interface Options {
  screenshotPath: string;
  notice: {
    offer: (text: string, action: { label: string; run: () => void }, ms: number, expired: () => void) => () => void;
    flash: (text: string) => void;
    showFailure: (prefix: string, error: unknown, model: string) => void;
  };
  refresh: () => void;
  select: (path: string) => void;
  generate: () => void;
  discard: () => void;
}

/** Delete (with undo), rename, copy and the right-click menu of the list's entries. */
export function useScreenshotFiles(options: Options) {
  const latest = useLatest(options);
  const [menu, setMenu] = useState<MenuPlace | null>(null);
  const [renaming, setRenaming] = useState<MenuPlace | null>(null);

  const closeMenu = useCallback(() => setMenu(null), []);
  const failed = (prefix: string) => (error: unknown) => latest.current.notice.showFailure(prefix, error, '');

  const remove = (path: string) => {
    const { notice, screenshotPath, discard, refresh } = latest.current;
    if (path === screenshotPath) discard();
    invoke(Command.delete_screenshot, { filePath: path }).then(({ token }) => {
      refresh();
      notice.offer(
        `Deleted ${baseName(path)}`,
        {
          label: 'Undo',
          run: () => invoke(Command.undo_delete, { token }).then(() => latest.current.refresh(), failed('The screenshot could not be put back: ')),
        },
        UNDO_MS,
        () => void invoke(Command.forget_deleted, { token }).catch(() => undefined),
      );
    }, failed('The screenshot could not be deleted: '));
  };

  const rename = (path: string, name: string) => {
    setRenaming(null);
    invoke(Command.rename_screenshot, { filePath: path, name }).then((renamed) => {
      latest.current.refresh();
      if (path === latest.current.screenshotPath) latest.current.select(renamed);
    }, failed('The screenshot could not be renamed: '));
  };

  const copy = (path: string) => {
    invoke(Command.copy_image, { filePath: path }).then(() => latest.current.notice.flash('Copied'), failed('The image could not be copied: '));
  };

  const generateFrom = (path: string) => {
    latest.current.select(path);
    // The selection reaches the store at once; Generate then acts on it.
    latest.current.generate();
  };

  const showFolder = () => {
    invoke(Command.show_in_file_manager).catch(failed('The file manager could not be opened: '));
  };

  // Delete outside a text field deletes the screenshot in view.
  useDocumentKeydown((event) => {
    if (event.key !== 'Delete' || isEditable(event.target) || renaming !== null) return;
    const path = latest.current.screenshotPath;
    if (!path) return;
    event.preventDefault();
    remove(path);
  });

  return { menu, openMenu: setMenu, closeMenu, renaming, startRename: setRenaming, rename, remove, copy, generateFrom, showFolder };
}
