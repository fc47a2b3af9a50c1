import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { flushSync } from 'react-dom';
import { SelectionArea } from '../components/SelectionArea';
import { Command, Event, invoke, listen } from '../contract';
import { useRepaintWhenPlaced } from '../hooks/useRepaintWhenPlaced';
import { useDocumentKeydown } from '../keys';
import { coveredPart, type OverlayLayout, type Rect, type SelectionCoords } from '../selection';
import { OVERLAY_VIEW_STYLESHEET, useViewStylesheet } from '../viewStylesheet';

/** This window's monitor where the overlay is a window on each (its page's `monitor` parameter). */
const MONITOR = Number(new URLSearchParams(window.location.search).get('monitor') ?? 0);

export function OverlayView() {
  useViewStylesheet(OVERLAY_VIEW_STYLESHEET);
  const [cursor, setCursor] = useState<'crosshair' | 'none'>('crosshair');
  // Monitors, windows and the adjust setting, told by the back end each time the overlay shows.
  const [layout, setLayout] = useState<OverlayLayout | null>(null);
  // A selection made in another monitor's window, which this one shows its part of.
  const [mirrored, setMirrored] = useState<Rect | null>(null);
  useEffect(() => {
    let told = false;
    const stop = listen(Event.overlay_layout, (shown) => {
      told = true;
      setLayout(shown);
      setMirrored(null);
    });
    // A page that was still loading when the overlay showed missed the event: it asks.
    invoke(Command.get_overlay_layout)
      .then((shown) => {
        if (!told && shown) setLayout(shown);
      })
      .catch(() => undefined);
    return stop;
  }, []);

  // Over one monitor of several the page is the whole covered area, scrolled to that monitor:
  // positions, the selection and the capture's corners are the covered area's points in every
  // window, and a drag that goes on over the next monitor goes on in the same points.
  const part = useMemo(() => coveredPart(layout, MONITOR), [layout]);
  useLayoutEffect(() => {
    // The overlay's stylesheet pins the body to the window; here the document must scroll.
    const { body, documentElement: root } = document;
    root.style.overflow = part ? 'hidden' : '';
    body.style.position = part ? 'static' : '';
    body.style.overflow = part ? 'visible' : '';
    if (!part) return undefined;
    // Again once the window has its monitor's size: a page laid out while its window was still
    // small could not scroll that far.
    const place = () => window.scrollTo(part.x, part.y);
    place();
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [part]);

  // One selection over every monitor: the window it is made in tells the others, which show
  // their part of it. A new showing starts without another window's selection (above).
  useEffect(
    () =>
      listen(Event.overlay_selection, ({ monitor, rect }) => {
        if (monitor !== MONITOR) setMirrored(rect);
      }),
    [],
  );
  // The window on another monitor than the first is placed by the layout: until it has come, a
  // press there would be in the window's own points (a capture cut from the first monitor).
  const placed = MONITOR === 0 || part !== null;
  useRepaintWhenPlaced(part !== null);

  const shareSelection = useCallback(
    (rect: Rect | null) => {
      if (part) invoke(Command.share_overlay_selection, { monitor: MONITOR, rect }).catch(() => undefined);
    },
    [part],
  );

  useDocumentKeydown((event) => {
    if (event.key !== 'Escape') return;
    // Handled here, so WebKit keeps it: a key the page leaves unhandled is handed back to GTK
    // when the page is done with it, by then to a hidden window, and the overlay's next first
    // key then went to GTK instead of the page (Escape had to be pressed twice).
    event.preventDefault();
    // Not a leftover: the overlay's console lines are what tests and tools watching the page read.
    console.log('ESC pressed');
    invoke(Command.stop_screenshot).catch(() => undefined);
  });

  const onSelectionEnd = (coords: SelectionCoords) => {
    // Relied on like 'ESC pressed' above: the selected corners as the page saw them.
    console.log('coords', coords);
    // The pointer must be gone from the screen before the back end reads it. A cut from a still
    // cannot show it, and changing it would make the web view compose the whole screen again
    // while the capture runs.
    if (!layout?.still) flushSync(() => setCursor('none'));
    return invoke(Command.screenshot, { coords })
      .catch((error: unknown) => console.error(error))
      .finally(() => setCursor('crosshair'));
  };

  return (
    <div id="container" style={part ? { cursor, width: part.width, height: part.height } : { cursor }}>
      {placed && (
        <SelectionArea
          onSelectionEnd={onSelectionEnd}
          layout={layout}
          capturing={cursor === 'none'}
          mirrored={mirrored}
          onSelectionShown={shareSelection}
          home={part ? layout?.monitors[MONITOR] : null}
        />
      )}
    </div>
  );
}
