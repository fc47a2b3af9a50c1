import { useEffect, useRef, useState } from 'react';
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
  keyboardState,
  keyboardStep,
  type KeyboardSelection,
  monitorAt,
  move,
  nudge,
  type OverlayLayout,
  press,
  type Rect,
  rectOf,
  selectionOver,
  squareTarget,
  windowAt,
  type Point,
  type SelectionCoords,
  type SelectionState,
} from '../selection';

export const END_DELAY_MS = 300;
/** How far (CSS pixels, each way) a click's release may lie from its press. */
const CLICK_SLOP = 2;

/** What the gestures read of a mouse event: React's, or the document's for a drag beyond the page. */
type MouseEvent = Pick<globalThis.MouseEvent, 'pageX' | 'pageY' | 'clientX' | 'clientY' | 'shiftKey' | 'altKey'>;

function pointOf(event: MouseEvent): Point {
  // The back end takes whole numbers only; some web views report fractional page positions.
  return [Math.round(event.pageX), Math.round(event.pageY)];
}

/** The monitors under the overlay: the layout's, or the page itself as one monitor before it arrives. */
export function monitorsOf(layout: OverlayLayout | null) {
  if (layout?.monitors.length) return layout.monitors;
  return [{ x: 0, y: 0, width: window.innerWidth, height: window.innerHeight, scale: window.devicePixelRatio || 1 }];
}

/** The bounding box of the monitors: where the keyboard's point may go. */
function areaOf(layout: OverlayLayout | null): Rect {
  const monitors = monitorsOf(layout);
  const left = Math.min(...monitors.map((m) => m.x));
  const top = Math.min(...monitors.map((m) => m.y));
  const right = Math.max(...monitors.map((m) => m.x + m.width));
  const bottom = Math.max(...monitors.map((m) => m.y + m.height));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export interface SelectionProps {
  /** Ends a selection; what it returns settles when the back end has answered. */
  onSelectionEnd: (coords: SelectionCoords) => unknown;
  /** The screen under the overlay; a new object each time the overlay is shown. */
  layout?: OverlayLayout | null;
  /** A capture is under way: nothing of ours may show on screen, the window highlight included. */
  capturing?: boolean;
  /**
   * The monitor of this page's window where the overlay is a window on each monitor: the keys
   * start there (Enter takes it) while the pointer's place is not known.
   */
  home?: Rect | null;
}

/**
 * The selection the user makes on the overlay: drag, click for a window, handles and arrow keys
 * while adjusting, the keyboard's own selection (arrows, Space, Enter), Escape, and the short fade
 * before the corners go to the back end. Opened for a window (`mode` "window"), a click or Enter
 * takes the window under the pointer and nothing is dragged; where windows cannot be known
 * (Wayland) it selects as for a region.
 */
export function useSelectionGestures({ onSelectionEnd, layout = null, capturing = false, home = null }: SelectionProps) {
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
  // Where the pointer is, as far as the page knows: the last movement, else where it was at the show.
  const pointer = useRef<Point | null>(null);
  const keyboard = useRef<KeyboardSelection | null>(null);
  const [keyPoint, setKeyPoint] = useState<Point | null>(null);
  const spaceHeld = useRef(false);
  const windowMode = layout?.mode === 'window' && layout.windows.length > 0;

  // Each showing starts with the hint and without a highlighted window; a layout that brings a
  // region to hold ("Capture the last region again" while the overlay is open) shows it held
  // instead, ready for Enter.
  const [shownFor, setShownFor] = useState(layout);
  if (shownFor !== layout) {
    setShownFor(layout);
    setHint(!layout?.hold);
    setHovered(null);
    setKeyPoint(null);
    if (layout?.hold) {
      setState(heldOver(layout.hold));
      setEnding(false);
    } else if (animationInProgress.current === null) {
      // A showing starts with nothing on screen but the last corners: a selection whose capture
      // was still being answered when the window hid must not come back with it.
      setState(finish(close(state)));
    }
  }
  useEffect(() => {
    keyboard.current = null;
    pointer.current = layout?.pointer ? [layout.pointer.x, layout.pointer.y] : null;
    if (!layout?.hold) {
      if (animationInProgress.current === null) current.current = finish(close(current.current));
      return;
    }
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
  const dropKeyboard = () => {
    keyboard.current = null;
    setKeyPoint(null);
  };

  // Enter without a mouse selection: the keyboard's rectangle, else the window (opened for one)
  // or the monitor under the keyboard's point or the pointer.
  const captureByKeyboard = () => {
    const keys = keyboard.current;
    dropKeyboard();
    const keyed = keys?.anchor ? rectOf(keys.anchor, keys.point) : null;
    if (keys && keyed && keyed.width > 0 && keyed.height > 0) {
      apply(keyboardState(keys));
    } else {
      const at = keys?.point ?? pointer.current;
      const under = windowMode && at ? windowAt(layout?.windows ?? [], at) : null;
      const monitors = monitorsOf(layout);
      apply(selectionOver(under ?? (at ? monitorAt(monitors, at)! : (home ?? monitors[0]))));
    }
    setHint(false);
    setHovered(null);
    startEnd();
  };

  // The keyboard's selection (selection.ts: keyboardStep): the arrows move its point from where the
  // pointer is, Space sets the anchor (held, the arrows move the whole rectangle). Opened for a
  // window, the point picks the window under it and Space does nothing.
  const stepKeyboard = (event: KeyboardEvent) => {
    if (event.key === ' ' && (windowMode || event.repeat)) {
      event.preventDefault();
      return;
    }
    const first = home ?? monitorsOf(layout)[0];
    const start: KeyboardSelection = keyboard.current ?? {
      point: pointer.current ?? [first.x + Math.round(first.width / 2), first.y + Math.round(first.height / 2)],
      anchor: null,
    };
    const next = keyboardStep(start, event.key, { shift: event.shiftKey, spaceHeld: spaceHeld.current }, areaOf(layout));
    if (!next) return;
    event.preventDefault();
    if (event.key === ' ') spaceHeld.current = true;
    keyboard.current = next;
    setKeyPoint(next.point);
    setHint(false);
    const under = next.anchor ? null : windowAt(layout?.windows ?? [], next.point);
    setHovered((old) => (old === under ? old : under));
    apply(keyboardState(next));
  };

  useEffect(() => {
    const released = (event: KeyboardEvent) => {
      if (event.key === ' ') spaceHeld.current = false;
    };
    document.addEventListener('keyup', released);
    return () => document.removeEventListener('keyup', released);
  }, []);

  useDocumentKeydown((event) => {
    if (event.key === 'Escape') {
      cancelPendingEnd();
      handle.current = null;
      dropKeyboard();
      apply(INITIAL_SELECTION);
      return;
    }
    const busy = current.current.hold || animationInProgress.current !== null || capturing;
    if (!current.current.adjusting && !busy) {
      if (event.key === 'Enter') {
        event.preventDefault();
        captureByKeyboard();
        return;
      }
      if (!event.ctrlKey && !event.altKey && !event.metaKey) stepKeyboard(event);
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
    dropKeyboard();
    pointer.current = pointOf(event);
    // Opened for a window a press selects nothing: the release takes the window under it.
    if (windowMode) return;
    apply(press(current.current, pointOf(event)));
  };

  const handleMouseMove = (event: MouseEvent) => {
    const at = pointOf(event);
    pointer.current = at;
    // The keyboard's selection stays where the keys put it.
    if (keyboard.current) return;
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
    if (windowMode) {
      // A click off every window captures nothing and leaves the overlay up.
      const clicked = animationInProgress.current === null && !capturing ? windowAt(layout?.windows ?? [], pointOf(event)) : null;
      if (!clicked) return;
      apply(selectionOver(clicked));
      setHovered(null);
      startEnd();
      return;
    }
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
    // Nothing is pressed when opened for a window, and the keyboard's selection is the keys'.
    if (windowMode || keyboard.current) return;
    // With a window on each monitor the pointer leaves one for the next: that ends nothing, and a
    // drag goes on over the next monitor (the document hears of it) up to its release. (A leave
    // had sent the last selection again when the pointer went over to another monitor.)
    if (layout?.window_per_monitor && layout.monitors.length > 1) return;
    setHovered(null);
    startEnd();
  };

  // A drag that leaves the window goes on: where the overlay is a window on each monitor, the
  // pointer stays with the window it was pressed in, whose web view reports it past its edges to
  // the document itself (no element lies there), in the same page points.
  const beyond = useLatest({ move: handleMouseMove, up: handleMouseUp });
  useEffect(() => {
    const outside = (event: globalThis.MouseEvent) =>
      event.target === document || event.target === document.documentElement || event.target === document.body;
    const onMove = (event: globalThis.MouseEvent) => {
      if (outside(event) && (current.current.hold || handle.current)) beyond.current.move(event);
    };
    const onUp = (event: globalThis.MouseEvent) => {
      if (outside(event) && (current.current.hold || handle.current)) beyond.current.up(event);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
    return () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
    };
  }, [beyond]);

  const startHandleDrag = (h: Handle) => {
    handle.current = h;
  };

  return {
    state,
    hovered,
    hint,
    ending,
    keyPoint,
    windowMode,
    startHandleDrag,
    handlers: { onMouseDown: handleMouseDown, onMouseMove: handleMouseMove, onMouseUp: handleMouseUp, onMouseLeave: handleMouseLeave },
  };
}
