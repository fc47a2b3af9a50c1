import { useState } from 'react';
import { flushSync } from 'react-dom';
import { invoke } from '../bridge';
import { SelectionArea } from '../components/SelectionArea';
import { useDocumentKeydown } from '../keys';
import type { SelectionCoords } from '../selection';
import { OVERLAY_VIEW_STYLESHEET, useViewStylesheet } from '../viewStylesheet';

export function OverlayView() {
  useViewStylesheet(OVERLAY_VIEW_STYLESHEET);
  const [cursor, setCursor] = useState<'crosshair' | 'none'>('crosshair');

  useDocumentKeydown((event) => {
    if (event.key !== 'Escape') return;
    console.log('ESC pressed');
    invoke('stop_screenshot').catch(() => undefined);
  });

  const onSelectionEnd = (coords: SelectionCoords) => {
    console.log('coords', coords);
    // The pointer must be gone from the screen before the back end captures it.
    flushSync(() => setCursor('none'));
    invoke('screenshot', { coords })
      .catch((error: unknown) => console.error(error))
      .finally(() => setCursor('crosshair'));
  };

  return (
    <div id="container" style={{ cursor }}>
      <SelectionArea onSelectionEnd={onSelectionEnd} />
    </div>
  );
}
