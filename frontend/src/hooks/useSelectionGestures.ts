import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useDocumentKeydown } from '../keys';
import { useLatest } from './useLatest';
import {
  adjustable,
  close,
  coordsOf,
  dragHandle,
  finish,
  type Handle,
  heldOver,
  INITIAL_SELECTION,
  move,
  nudge,
  type OverlayLayout,
  press,
  type Rect,
  rectOf,
  squareTarget,
  windowAt,
  type Point,
  type SelectionCoords,
  type SelectionState,
} from '../selection';

export const END_DELAY_MS = 300;
/** How far (CSS pixels, each way) a click's release may lie from its press. */
const CLICK_SLOP = 2;

function pointOf(event: MouseEvent): Point {
  // The back end takes whole numbers only; some web views report fractional page positions.
  return [Math.round(event.pageX), Math.round(event.pageY)];
}

export interface SelectionProps {
  /** Ends a selection; what it returns settles when the back end has answered. */
  onSelectionEnd: (coords: SelectionCoords) => unknown;
  /** The screen under the overlay; a new object each time the overlay is shown. */
  layout?: OverlayLayout | null;
  /** A capture is under way: nothing of ours may show on screen, the window highlight included. */
  capturing?: boolean;
}

/**
 * The selection the user makes on the overlay: drag, click for a window, handles and arrow keys
 * while adjusting, Escape, and the short fade before the corners go to the back end.
 */
export function useSelectionGestures({ onSelectionEnd, layout = null, capturing = false }: SelectionProps) {
  const [state, setState] = useState<SelectionState>(INITIAL_SELECTION);
  // Events can arrive faster than React renders; the ref always holds the latest state.
  const current = useRef(state);
  const animationInProgress = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The same as `animationInProgress !== null`, for rendering.
  const [ending, setEnding] = useState(false);
  const latestOnEnd = useLatest(onSelectionEnd);
  const [hovered, setHovered] = useState<Rect | null>(null);
  const [hint, setHint] = useState(true);
  const handle = useRef<Handle | null>(null);

  // Each showing starts with the hint and without a highlighted window; a layout that brings a
  // region to hold ("Capture the last region again" while the overlay is open) shows it held
  // instead, ready for Enter.
  const [shownFor, setShownFor] = useState(layout);
  if (shownFor !== layout) {
    setShownFor(layout);
    setHint(!layout?.hold);
    setHovered(null);
    if (layout?.hold) {
      setState(heldOver(layout.hold));
      setEnding(false);
    }
  }
  useEffect(() => {
    if (!layout?.hold) return;
    if (animationInProgress.current !== null) clearTimeout(animationInProgress.current);
    animationInProgress.current = null;
    handle.current = null;
    current.current = heldOver(layout.hold);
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
      setEnding(false);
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
      setEnding(false);
      latestOnEnd.current(coordsOf(ended));
    }, END_DELAY_MS);
    animationInProgress.current = timer;
    setEnding(true);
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

  const startHandleDrag = (h: Handle) => {
    handle.current = h;
  };

  return {
    state,
    hovered,
    hint,
    ending,
    startHandleDrag,
    handlers: { onMouseDown: handleMouseDown, onMouseMove: handleMouseMove, onMouseUp: handleMouseUp, onMouseLeave: handleMouseLeave },
  };
}
