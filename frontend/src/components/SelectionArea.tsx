import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useDocumentKeydown } from '../keys';
import {
  adjustable,
  boxStyle,
  close,
  coordsOf,
  dragHandle,
  finish,
  type Handle,
  handleOffset,
  HANDLES,
  INITIAL_SELECTION,
  monitorAt,
  move,
  nudge,
  type OverlayLayout,
  press,
  readoutPosition,
  readoutText,
  type Rect,
  rectOf,
  squareTarget,
  windowAt,
  type Point,
  type SelectionCoords,
  type SelectionState,
} from '../selection';

export const END_DELAY_MS = 300;
export const HINT_TEXT = 'Drag to capture, click for a window, Esc to cancel';
/** How far (CSS pixels, each way) a click's release may lie from its press. */
const CLICK_SLOP = 2;

function pointOf(event: MouseEvent): Point {
  // The back end takes whole numbers only; some web views report fractional page positions.
  return [Math.round(event.pageX), Math.round(event.pageY)];
}

const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/** The monitors under the overlay: the layout's, or the page itself as one monitor before it arrives. */
function monitorsOf(layout: OverlayLayout | null) {
  if (layout?.monitors.length) return layout.monitors;
  return [{ x: 0, y: 0, width: window.innerWidth, height: window.innerHeight, scale: window.devicePixelRatio || 1 }];
}

/** A capture across monitors of different scales is taken at the largest. */
function scaleFor(rect: Rect, layout: OverlayLayout | null): number {
  const monitors = monitorsOf(layout);
  const under = monitors.filter((m) => overlaps(m, { ...rect, width: Math.max(rect.width, 1), height: Math.max(rect.height, 1) }));
  return Math.max(...(under.length ? under : [monitorAt(monitors, [rect.x, rect.y])!]).map((m) => m.scale));
}

interface Props {
  /** Ends a selection; what it returns settles when the back end has answered. */
  onSelectionEnd: (coords: SelectionCoords) => unknown;
  /** The screen under the overlay; a new object each time the overlay is shown. */
  layout?: OverlayLayout | null;
  /** A capture is under way: nothing of ours may show on screen, the window highlight included. */
  capturing?: boolean;
}

export function SelectionArea({ onSelectionEnd, layout = null, capturing = false }: Props) {
  const [state, setState] = useState<SelectionState>(INITIAL_SELECTION);
  // Events can arrive faster than React renders; the ref always holds the latest state.
  const current = useRef(state);
  const animationInProgress = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestOnEnd = useRef(onSelectionEnd);
  latestOnEnd.current = onSelectionEnd;
  const [hovered, setHovered] = useState<Rect | null>(null);
  const [hint, setHint] = useState(true);
  const handle = useRef<Handle | null>(null);

  // Each showing starts with the hint and without a highlighted window.
  useEffect(() => {
    setHint(true);
    setHovered(null);
  }, [layout]);

  const apply = (next: SelectionState) => {
    current.current = next;
    setState(next);
  };

  useEffect(
    () => () => {
      if (animationInProgress.current !== null) clearTimeout(animationInProgress.current);
    },
    [],
  );

  const cancelPendingEnd = () => {
    if (animationInProgress.current !== null) {
      clearTimeout(animationInProgress.current);
      animationInProgress.current = null;
    }
  };

  // Over a still the capture is cut from the still, not read from the screen: the rectangle
  // cannot be in the picture, so the corners go at once, and the screen stays as it is until the
  // back end answers (by then the overlay is gone, unless the capture failed). Repainting the
  // screen-sized page meanwhile would only take the processor from the capture.
  const endOverStill = () => {
    const ended = finish(close(current.current));
    current.current = ended;
    void Promise.resolve(latestOnEnd.current(coordsOf(ended))).finally(() => setState(current.current));
  };

  const startEnd = () => {
    if (layout?.still) {
      endOverStill();
      return;
    }
    apply(close(current.current));
    // An earlier pending timer is left running; only the reference moves to the new one.
    const timer = setTimeout(() => {
      const ended = finish(current.current);
      apply(ended);
      animationInProgress.current = null;
      latestOnEnd.current(coordsOf(ended));
    }, END_DELAY_MS);
    animationInProgress.current = timer;
  };

  // Escape ends the selection (the view asks the back end to hide the overlay): a drag in
  // progress is dropped with its pending end, so the next showing starts with no button
  // held and no rectangle, and nothing is captured later. While a selection is held for
  // adjusting, the arrow keys move or resize it and Enter captures it.
  useDocumentKeydown((event) => {
    if (event.key === 'Escape') {
      cancelPendingEnd();
      handle.current = null;
      apply(INITIAL_SELECTION);
      return;
    }
    if (!current.current.adjusting) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      startEnd();
      return;
    }
    const next = nudge(current.current, event.key, { shift: event.shiftKey, ctrl: event.ctrlKey });
    if (next !== current.current) {
      event.preventDefault();
      apply(next);
    }
  });

  const handleMouseDown = (event: MouseEvent) => {
    cancelPendingEnd();
    setHint(false);
    apply(press(current.current, pointOf(event)));
  };

  const handleMouseMove = (event: MouseEvent) => {
    const at = pointOf(event);
    const state = current.current;
    if (handle.current) {
      apply(dragHandle(state, handle.current, at));
      return;
    }
    // The web view reports a movement when the pointer is hidden for the capture, too.
    if (!state.hold && !state.adjusting && animationInProgress.current === null && !capturing) {
      const under = windowAt(layout?.windows ?? [], at);
      setHovered((old) => (old === under ? old : under));
    }
    const target = state.hold && event.shiftKey ? squareTarget(state.selectionBoxOrigin, at) : at;
    const next = move(state, target, animationInProgress.current !== null);
    if (next !== state) apply(next);
  };

  const handleMouseUp = (event: MouseEvent) => {
    if (handle.current) {
      handle.current = null;
      return;
    }
    if (current.current.adjusting) return;
    // A rectangle being dragged ends where the button comes up: a busy page may not have been
    // given the last movements before the release, or may have been given them as one. A press
    // released within CLICK_SLOP of where it went down is a click and keeps its two equal corners.
    const dragged = current.current;
    const [ox, oy] = dragged.selectionBoxOrigin;
    const [tx, ty] = dragged.selectionBoxTarget;
    const at = pointOf(event);
    const away = Math.abs(at[0] - ox) > CLICK_SLOP || Math.abs(at[1] - oy) > CLICK_SLOP;
    if (dragged.hold && dragged.selectionBox && (ox !== tx || oy !== ty || away) && animationInProgress.current === null) {
      apply(move(dragged, event.shiftKey ? squareTarget(dragged.selectionBoxOrigin, at) : at, false));
    }
    const state = current.current;
    const [origin, target] = [state.selectionBoxOrigin, state.selectionBoxTarget];
    const size = rectOf(origin, target);
    if (state.hold && state.selectionBox && size.width > 0 && size.height > 0 && (event.altKey || layout?.adjust)) {
      apply(adjustable(state));
      return;
    }
    // A click without a drag takes the window under the pointer, frame included.
    const clicked = state.hold && origin[0] === target[0] && origin[1] === target[1] ? windowAt(layout?.windows ?? [], origin) : null;
    if (clicked) {
      apply({
        ...state,
        selectionBoxOrigin: [clicked.x, clicked.y],
        selectionBoxTarget: [clicked.x + clicked.width, clicked.y + clicked.height],
      });
    }
    setHovered(null);
    startEnd();
  };

  // Hiding the overlay window under a resting pointer reports a leave too, with the pointer
  // still inside; only a pointer that really crosses the surface's edge ends a selection.
  // A selection held for adjusting stays.
  const handleMouseLeave = (event: MouseEvent) => {
    const inside =
      event.clientX > 0 && event.clientY > 0 && event.clientX < window.innerWidth - 1 && event.clientY < window.innerHeight - 1;
    if (document.visibilityState === 'hidden' || inside || current.current.adjusting || handle.current) return;
    setHovered(null);
    startEnd();
  };

  const rect = rectOf(state.selectionBoxOrigin, state.selectionBoxTarget);
  const showReadout = state.selectionBox && !state.fading;
  const idle = !state.hold && !state.selectionBox && animationInProgress.current === null;
  const boxClass = ['selection-box', state.fading && 'selection-box-fading', state.adjusting && 'selection-box-adjusting']
    .filter(Boolean)
    .join(' ');

  return (
    <div
      className="selection-area"
      data-testid="selection-area"
      onMouseDown={handleMouseDown}
      onMouseMove={handleMouseMove}
      onMouseUp={handleMouseUp}
      onMouseLeave={handleMouseLeave}
    >
      {hint &&
        idle &&
        monitorsOf(layout).map((m, index) => (
          <div key={index} className="overlay-hint" data-testid="overlay-hint" style={{ left: m.x + m.width / 2, top: m.y + 24 }}>
            {HINT_TEXT}
          </div>
        ))}
      {hovered && idle && !capturing && (
        <div
          className="window-highlight"
          data-testid="window-highlight"
          style={{ left: hovered.x, top: hovered.y, width: hovered.width, height: hovered.height }}
        />
      )}
      {state.selectionBox && (
        <>
          <div className={state.fading ? 'selection-dim selection-box-fading' : 'selection-dim'} data-testid="selection-dim">
            <div style={{ left: 0, top: 0, right: 0, height: rect.y }} />
            <div style={{ left: 0, top: rect.y + rect.height, right: 0, bottom: 0 }} />
            <div style={{ left: 0, top: rect.y, width: rect.x, height: rect.height }} />
            <div style={{ left: rect.x + rect.width, top: rect.y, right: 0, height: rect.height }} />
          </div>
          <div className={boxClass} data-testid="selection-box" style={boxStyle(state.selectionBoxOrigin, state.selectionBoxTarget)} />
        </>
      )}
      {showReadout && (
        <div
          className="selection-readout"
          data-testid="selection-readout"
          style={readoutPosition(rect, monitorAt(monitorsOf(layout), [rect.x, rect.y + rect.height])!)}
        >
          {readoutText(rect, scaleFor(rect, layout))}
        </div>
      )}
      {state.adjusting &&
        HANDLES.map((h) => {
          const offset = handleOffset(h, rect);
          return (
            <div
              key={h}
              className={`selection-handle selection-handle-${h}`}
              data-testid={`handle-${h}`}
              style={{ left: rect.x + offset.left, top: rect.y + offset.top }}
              onMouseDown={(event) => {
                event.stopPropagation();
                handle.current = h;
              }}
            />
          );
        })}
    </div>
  );
}
