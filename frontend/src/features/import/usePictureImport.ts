import { useEffect } from 'react';
import { Command, Event, type ImportFailure, type ImportReply, invoke, listen } from '../../contract';
import { useLatest } from '../../hooks/useLatest';
import { isEditable } from '../../keys';

interface Notices {
  show: (text: string, tone?: 'info' | 'error' | 'success') => void;
  showFailure: (prefix: string, error: unknown, model: string) => void;
}

/** One line per picture refused: its name and why. */
export function failureText(failed: ImportFailure[]): string {
  return failed.map((failure) => `Not opened: ${failure.message}`).join('; ');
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
 * What is taken in arrives as a capture does (on_screenshot) and opens ready to generate.
 */
export function usePictureImport(notices: Notices): void {
  const latest = useLatest(notices);
  useEffect(() => listen(Event.import_failed, (failed) => latest.current.show(failureText(failed), 'error')), [latest]);
  useEffect(() => {
    const notice: Notices = {
      show: (text, tone) => latest.current.show(text, tone),
      showFailure: (prefix, error, model) => latest.current.showFailure(prefix, error, model),
    };
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 'v' || isEditable(event.target)) return;
      event.preventDefault();
      invoke(Command.paste_pictures).then(
        (reply) => told(notice, reply),
        (error: unknown) => notice.showFailure('The clipboard could not be pasted: ', error, ''),
      );
    };
    const onDragOver = (event: DragEvent) => {
      if (event.dataTransfer?.types.includes('Files')) event.preventDefault();
    };
    const onDrop = (event: DragEvent) => {
      const files = Array.from(event.dataTransfer?.files ?? []);
      if (files.length === 0) return;
      event.preventDefault();
      void importDropped(files, notice);
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('dragover', onDragOver);
    document.addEventListener('drop', onDrop);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('dragover', onDragOver);
      document.removeEventListener('drop', onDrop);
    };
  }, [latest]);
}
