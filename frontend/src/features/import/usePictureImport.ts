import { useEffect, useState } from 'react';
import { Command, Event, type ImportFailure, type ImportReply, invoke, listen } from '../../contract';
import { useLatest } from '../../hooks/useLatest';
import { isEditable } from '../../keys';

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
 * Whether a drag carries files. A drag from another program names its files in "text/uri-list"
 * (WebKitGTK gives the page the type but neither the files nor the list: the shell reads the list
 * and takes in the files itself once they are dropped); "Files" where the page is given the files.
 */
function dragOffersFiles(types: readonly string[]): boolean {
  return types.includes('Files') || types.includes('text/uri-list');
}

/** Files only the page holds (dragged File objects with no list the shell reads): read by the page. */
function pageReadsDrop(types: readonly string[], files: number): boolean {
  return files > 0 && !types.includes('text/uri-list');
}

/**
 * Pictures from outside: Ctrl+V outside a text field pastes an image or a file list, a drop on the
 * window takes its files, and what the menu's Open or the command line could not take in is told.
 * What is taken in arrives as a capture does (on_screenshot) and opens ready to generate. Answers
 * whether a drag of files is over the window (the view shows where to drop).
 */
export function usePictureImport(notices: Notices): { dragging: boolean } {
  const latest = useLatest(notices);
  const [dragging, setDragging] = useState(false);
  const [overPreview, setOverPreview] = useState(false);
  useEffect(() => listen(Event.import_failed, (failed) => latest.current.show(failureText(failed), 'error')), [latest]);
  useEffect(() => listen(Event.files_over_preview, ({ over }) => setOverPreview(over)), []);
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
    // A drag that starts in the page (the screenshot in view is a picture, which drags) is no
    // drop of files from outside.
    let ownDrag = false;
    const onDragStart = () => {
      ownDrag = true;
    };
    const onDragEnd = () => {
      ownDrag = false;
    };
    const offered = (event: DragEvent) => !ownDrag && dragOffersFiles(Array.from(event.dataTransfer?.types ?? []));
    // Entering a child leaves its parent: the drag is over the window while entries outnumber leaves.
    let depth = 0;
    const onDragEnter = (event: DragEvent) => {
      if (!offered(event)) return;
      depth += 1;
      setDragging(true);
    };
    const onDragLeave = (event: DragEvent) => {
      if (!offered(event)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) setDragging(false);
    };
    // Accepted for the whole window, text fields and the code editor included: a drop of files
    // takes in pictures, it never types their addresses.
    const onDragOver = (event: DragEvent) => {
      if (!offered(event)) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    };
    const onDrop = (event: DragEvent) => {
      if (!offered(event)) return;
      event.preventDefault();
      event.stopPropagation();
      depth = 0;
      setDragging(false);
      const types = Array.from(event.dataTransfer?.types ?? []);
      const files = Array.from(event.dataTransfer?.files ?? []);
      if (pageReadsDrop(types, files.length)) void importDropped(files, notice);
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('paste', onPaste);
    // Capturing: before the code editor's own handlers, which would insert the dropped text.
    document.addEventListener('dragstart', onDragStart, true);
    document.addEventListener('dragend', onDragEnd, true);
    document.addEventListener('dragenter', onDragEnter, true);
    document.addEventListener('dragleave', onDragLeave, true);
    document.addEventListener('dragover', onDragOver, true);
    document.addEventListener('drop', onDrop, true);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('paste', onPaste);
      document.removeEventListener('dragstart', onDragStart, true);
      document.removeEventListener('dragend', onDragEnd, true);
      document.removeEventListener('dragenter', onDragEnter, true);
      document.removeEventListener('dragleave', onDragLeave, true);
      document.removeEventListener('dragover', onDragOver, true);
      document.removeEventListener('drop', onDrop, true);
    };
  }, [latest]);
  return { dragging: dragging || overPreview };
}
