import { useEffect, useState } from 'react';
import { Event, listen } from '../../contract';
import { useLatest } from '../../hooks/useLatest';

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

// Going from the page to the preview over it (or back) ends the drag over the one just before it
// starts over the other: the hint waits this long before it goes, so it does not flicker.
const LINGER_MS = 250;

/**
 * A drag of files over the main window: accepted anywhere on it (without that WebKit refuses the
 * drop and the other program never drops), kept from the code editor, and answered as whether it
 * is over the window now (the page's own drag events, or the shell's word for the live preview,
 * whose drags the page does not see). Dropped File objects with no list are handed to `onFiles`.
 */
export function useFileDrag(onFiles: (files: File[]) => void): boolean {
  const latest = useLatest(onFiles);
  const [over, setOver] = useState(false);
  useEffect(() => {
    // A drag that starts in the page (the screenshot in view is a picture, which drags) is no
    // drop of files from outside. It ends with "dragend", or, when its element left the page
    // meanwhile (so that event never reaches the document), at the next press.
    let ownDrag = false;
    const pressed = () => {
      ownDrag = false;
    };
    // Entering a child leaves its parent: the drag is over the page while entries outnumber leaves.
    let depth = 0;
    let overPreview = false;
    let timer = 0;
    const show = () => {
      window.clearTimeout(timer);
      setOver(true);
    };
    const hideSoon = () => {
      if (depth > 0 || overPreview) return;
      window.clearTimeout(timer);
      timer = window.setTimeout(() => setOver(false), LINGER_MS);
    };
    const hideNow = () => {
      window.clearTimeout(timer);
      depth = 0;
      overPreview = false;
      setOver(false);
    };
    const offered = (event: DragEvent) => !ownDrag && dragOffersFiles(Array.from(event.dataTransfer?.types ?? []));
    const handlers: Record<string, (event: DragEvent) => void> = {
      dragstart: () => {
        ownDrag = true;
      },
      dragend: () => {
        ownDrag = false;
      },
      dragenter: (event) => {
        if (!offered(event)) return;
        depth += 1;
        show();
      },
      dragleave: (event) => {
        if (!offered(event)) return;
        depth = Math.max(0, depth - 1);
        hideSoon();
      },
      // Accepted for the whole window, text fields and the code editor included: a drop of files
      // takes in pictures, it never types their addresses.
      dragover: (event) => {
        if (!offered(event)) return;
        event.preventDefault();
        event.stopPropagation();
        if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
      },
      drop: (event) => {
        if (!offered(event)) return;
        event.preventDefault();
        event.stopPropagation();
        hideNow();
        const types = Array.from(event.dataTransfer?.types ?? []);
        const files = Array.from(event.dataTransfer?.files ?? []);
        if (pageReadsDrop(types, files.length)) latest.current(files);
      },
    };
    const stopListening = listen(Event.files_over_preview, ({ over: onPreview }) => {
      overPreview = onPreview;
      if (onPreview) show();
      else hideSoon();
    });
    // Capturing: before the code editor's own handlers, which would insert the dropped text.
    for (const [name, handler] of Object.entries(handlers)) document.addEventListener(name, handler as EventListener, true);
    document.addEventListener('pointerdown', pressed, true);
    return () => {
      for (const [name, handler] of Object.entries(handlers)) document.removeEventListener(name, handler as EventListener, true);
      document.removeEventListener('pointerdown', pressed, true);
      stopListening();
      window.clearTimeout(timer);
    };
  }, [latest]);
  return over;
}
