import { useEffect } from 'react';
import { Command, Event, type ImportFailure, type ImportReply, invoke, listen } from '../../contract';
import { useLatest } from '../../hooks/useLatest';
import { isEditable } from '../../keys';
import { useFileDrag } from './useFileDrag';

interface Notices {
  show: (text: string, tone?: 'info' | 'error' | 'success') => void;
  showFailure: (prefix: string, error: unknown, model: string) => void;
}

/** The pictures refused, each by its name and why, after one "Not opened:". */
export function failureText(failed: ImportFailure[]): string {
  return `Not opened: ${failed.map((failure) => failure.message).join('; ')}`;
}

function told(notice: Notices, reply: ImportReply | null) {
  if (reply && reply.failed.length > 0) notice.show(failureText(reply.failed), 'error');
}

function asBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('the file could not be read'));
    reader.readAsDataURL(file);
  });
}

/** Dropped files are read here (a drop carries no paths) and taken in one after another. */
async function importDropped(files: File[], notice: Notices) {
  for (const file of files) {
    try {
      told(notice, await invoke(Command.import_picture_data, { name: file.name || 'the dropped picture', data: await asBase64(file) }));
    } catch (error) {
      notice.showFailure('The picture could not be opened: ', error, '');
    }
  }
}

/**
 * Pictures from outside: Ctrl+V outside a text field pastes an image or a file list, a drop on the
 * window takes its files, and what the menu's Open or the command line could not take in is told.
 * What is taken in arrives as a capture does (on_screenshot) and opens ready to generate. Answers
 * whether a drag of files is over the window (the view shows where to drop).
 */
export function usePictureImport(notices: Notices): { dragging: boolean } {
  const latest = useLatest(notices);
  useEffect(() => listen(Event.import_failed, (failed) => latest.current.show(failureText(failed), 'error')), [latest]);
  useEffect(() => {
    const notice: Notices = {
      show: (text, tone) => latest.current.show(text, tone),
      showFailure: (prefix, error, model) => latest.current.showFailure(prefix, error, model),
    };
    const paste = () =>
      invoke(Command.paste_pictures).then(
        (reply) => told(notice, reply),
        (error: unknown) => notice.showFailure('The clipboard could not be pasted: ', error, ''),
      );
    // WebKitGTK turns a pressed Ctrl+V into a paste (no keydown of the V reaches the page), as it
    // does the menu's Edit > Paste; a key sent by automation comes as the keydown alone.
    const onPaste = (event: ClipboardEvent) => {
      if (isEditable(event.target)) return;
      event.preventDefault();
      void paste();
    };
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 'v' || isEditable(event.target)) return;
      // Taken here, it is no paste as well.
      event.preventDefault();
      void paste();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('paste', onPaste);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('paste', onPaste);
    };
  }, [latest]);
  const dragging = useFileDrag((files) => void importDropped(files, latest.current));
  return { dragging };
}
