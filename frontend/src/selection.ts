/** Press-drag-release selection of the overlay, as pure transitions; the end timer lives in the component. */

export type Point = [number, number];

export interface SelectionState {
  hold: boolean;
  selectionBox: boolean;
  selectionBoxOrigin: Point;
  selectionBoxTarget: Point;
  fading: boolean;
  /** The selection stays on screen for the arrow keys and handles (Alt on release, or the setting). */
  adjusting: boolean;
}

/** The corners as sent to the back end: unordered, unscaled. */
export interface SelectionCoords {
  origin: Point;
  target: Point;
}

export const INITIAL_SELECTION: SelectionState = {
  hold: false,
  selectionBox: false,
  selectionBoxOrigin: [0, 0],
  selectionBoxTarget: [0, 0],
  fading: false,
  adjusting: false,
};

export function press(state: SelectionState, at: Point): SelectionState {
  return { ...state, selectionBox: false, fading: false, adjusting: false, hold: true, selectionBoxOrigin: at, selectionBoxTarget: at };
}

/** The movement that brings the rectangle up does not move its corner; none does once the end timer runs. */
export function move(state: SelectionState, at: Point, endPending: boolean): SelectionState {
  let next = state;
  if (state.hold && !state.selectionBox) next = { ...next, selectionBox: true };
  if (state.selectionBox && !endPending) next = { ...next, selectionBoxTarget: at };
  return next;
}

export function close(state: SelectionState): SelectionState {
  return { ...state, hold: false, fading: true, adjusting: false };
}

export function finish(state: SelectionState): SelectionState {
  return { ...state, fading: false, selectionBox: false };
}

export function coordsOf(state: SelectionState): SelectionCoords {
  return { origin: state.selectionBoxOrigin, target: state.selectionBoxTarget };
}

/** Box geometry: anchored at the origin, mirrored toward the target; the border is drawn outside. */
export function boxStyle(origin: Point, target: Point) {
  const [ox, oy] = origin;
  const [tx, ty] = target;
  return {
    left: ox,
    top: oy,
    width: Math.abs(tx - ox - 1),
    height: Math.abs(ty - oy - 1),
    transform: `scale(${ox > tx ? -1 : 1}, ${oy > ty ? -1 : 1})`,
  };
}

/** An area in the overlay's points (CSS pixels), x to the right and y downward. */
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A monitor under the overlay, with its device pixels per point. */
export interface Monitor extends Rect {
  scale: number;
}

/** What the back end tells the overlay each time it is shown. */
export interface OverlayLayout {
  monitors: Monitor[];
  /** Other programs' windows, frames included, topmost first; empty where they cannot be known. */
  windows: Rect[];
  /** The setting "Adjust before capturing". */
  adjust: boolean;
  /**
   * The overlay shows a still of the screen and the capture is cut from it, so nothing the page
   * draws can reach the picture: the capture need not wait for the rectangle to fade out.
   */
  still?: boolean;
  /** A region to show held for adjusting ("Capture the last region again" while the overlay is open). */
  hold?: Rect;
  /** What the overlay is open for: a region (a drag, or a click for a window), or a window only. */
  mode?: 'region' | 'window';
  /** Where the pointer was when the overlay showed; absent where the display does not tell. */
  pointer?: { x: number; y: number };
  /** A window on each monitor (Wayland), rather than one over them all. */
  window_per_monitor?: boolean;
}

/**
 * Where the page of the window on monitor `monitor` is scrolled to (its monitor's corner) and how
 * large it is (the covered area), when the overlay is a window on each monitor; else null.
 */
export function coveredPart(layout: OverlayLayout | null, monitor: number): Rect | null {
  const own = layout?.window_per_monitor ? layout.monitors[monitor] : undefined;
  if (!layout || !own || layout.monitors.length < 2) return null;
  const width = Math.max(...layout.monitors.map((m) => m.x + m.width));
  const height = Math.max(...layout.monitors.map((m) => m.y + m.height));
  return { x: own.x, y: own.y, width, height };
}

/** The magnifier's pixels (`overlay_pixels`): a square centred on the device pixel (x, y), 0xRRGGBB, -1 off screen. */
export interface PixelSample {
  x: number;
  y: number;
  size: number;
  pixels: number[];
}

export function rectOf(origin: Point, target: Point): Rect {
  return {
    x: Math.min(origin[0], target[0]),
    y: Math.min(origin[1], target[1]),
    width: Math.abs(target[0] - origin[0]),
    height: Math.abs(target[1] - origin[1]),
  };
}

const contains = (rect: Rect, [x, y]: Point) => x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;

/** Shift held while dragging: the corner moves along the longer side, keeping its direction. */
export function squareTarget(origin: Point, at: Point): Point {
  const side = Math.max(Math.abs(at[0] - origin[0]), Math.abs(at[1] - origin[1]));
  return [origin[0] + (at[0] < origin[0] ? -side : side), origin[1] + (at[1] < origin[1] ? -side : side)];
}

/** The topmost window under the pointer, or null. */
export function windowAt(windows: Rect[], at: Point): Rect | null {
  return windows.find((window) => contains(window, at)) ?? null;
}

/** The monitor holding the point, else the nearest one; undefined without monitors. */
export function monitorAt(monitors: Monitor[], at: Point): Monitor | undefined {
  const distance = (m: Monitor) =>
    Math.max(m.x - at[0], 0, at[0] - (m.x + m.width - 1)) + Math.max(m.y - at[1], 0, at[1] - (m.y + m.height - 1));
  return [...monitors].sort((a, b) => distance(a) - distance(b))[0];
}

/** The readout: the rectangle's size in the device pixels of the capture. */
export function readoutText(rect: Rect, scale: number): string {
  return `${Math.round(rect.width * scale)} × ${Math.round(rect.height * scale)}`;
}

export const READOUT_SIZE = { width: 120, height: 24 };
const READOUT_GAP = 6;

/** Below the rectangle's lower left corner; above it, or inside it, where that would leave the monitor. */
export function readoutPosition(rect: Rect, monitor: Rect): { left: number; top: number } {
  const bottom = monitor.y + monitor.height;
  let top = rect.y + rect.height + READOUT_GAP;
  if (top + READOUT_SIZE.height > bottom) top = rect.y - READOUT_GAP - READOUT_SIZE.height;
  if (top < monitor.y) top = rect.y + rect.height - READOUT_SIZE.height - READOUT_GAP;
  top = Math.max(monitor.y, Math.min(top, bottom - READOUT_SIZE.height));
  const left = Math.max(monitor.x, Math.min(rect.x, monitor.x + monitor.width - READOUT_SIZE.width));
  return { left, top };
}

/** The selection held for adjusting over `rect`, as if just dragged there. */
export function heldOver(rect: Rect): SelectionState {
  return adjustable({
    ...INITIAL_SELECTION,
    selectionBox: true,
    selectionBoxOrigin: [rect.x, rect.y],
    selectionBoxTarget: [rect.x + rect.width, rect.y + rect.height],
  });
}

/** A held selection with its corners ordered: origin top left, target bottom right. */
export function adjustable(state: SelectionState): SelectionState {
  const rect = rectOf(state.selectionBoxOrigin, state.selectionBoxTarget);
  return {
    ...state,
    hold: false,
    fading: false,
    adjusting: true,
    selectionBox: true,
    selectionBoxOrigin: [rect.x, rect.y],
    selectionBoxTarget: [rect.x + rect.width, rect.y + rect.height],
  };
}

const ARROWS: Record<string, Point> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

/** Arrow keys while adjusting: move by 1 (Shift: 10); with Ctrl, resize from the lower right corner (at least 1 x 1). */
export function nudge(state: SelectionState, key: string, modifiers: { shift: boolean; ctrl: boolean }): SelectionState {
  const direction = ARROWS[key];
  if (!state.adjusting || !direction) return state;
  const step = modifiers.shift ? 10 : 1;
  const [dx, dy] = [direction[0] * step, direction[1] * step];
  const [ox, oy] = state.selectionBoxOrigin;
  const [tx, ty] = state.selectionBoxTarget;
  if (modifiers.ctrl) {
    return { ...state, selectionBoxTarget: [Math.max(ox + 1, tx + dx), Math.max(oy + 1, ty + dy)] };
  }
  return { ...state, selectionBoxOrigin: [ox + dx, oy + dy], selectionBoxTarget: [tx + dx, ty + dy] };
}

/** A handle of the held rectangle: the edges it moves. */
export type Handle = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';
export const HANDLES: Handle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

/** Dragging a handle to `at` moves its edges there; the rectangle keeps at least 1 x 1 and stays ordered. */
export function dragHandle(state: SelectionState, handle: Handle, at: Point): SelectionState {
  let [left, top] = state.selectionBoxOrigin;
  let [right, bottom] = state.selectionBoxTarget;
  if (handle.includes('w')) left = Math.min(at[0], right - 1);
  if (handle.includes('e')) right = Math.max(at[0], left + 1);
  if (handle.includes('n')) top = Math.min(at[1], bottom - 1);
  if (handle.includes('s')) bottom = Math.max(at[1], top + 1);
  return { ...state, selectionBoxOrigin: [left, top], selectionBoxTarget: [right, bottom] };
}

/** Where a handle sits on the rectangle, relative to its top left corner. */
export function handleOffset(handle: Handle, rect: Rect): { left: number; top: number } {
  const left = handle.includes('w') ? 0 : handle.includes('e') ? rect.width : rect.width / 2;
  const top = handle.includes('n') ? 0 : handle.includes('s') ? rect.height : rect.height / 2;
  return { left, top };
}

/** A finished selection over `rect`, to be captured as a drag over it would be. */
export function selectionOver(rect: Rect): SelectionState {
  return { ...INITIAL_SELECTION, selectionBox: true, selectionBoxOrigin: [rect.x, rect.y], selectionBoxTarget: [rect.x + rect.width, rect.y + rect.height] };
}

/**
 * The keyboard's selection: a point the arrow keys move (1 px, Shift 10 px) and, once Space has
 * set it, an anchor; the rectangle lies between the two. While Space is held the arrows move
 * both, so the whole rectangle moves.
 */
export interface KeyboardSelection {
  point: Point;
  anchor: Point | null;
}

/** The keyboard's next selection for `key`, or null when the key is not one of its keys. */
export function keyboardStep(
  selection: KeyboardSelection,
  key: string,
  modifiers: { shift: boolean; spaceHeld: boolean },
  bounds: Rect,
): KeyboardSelection | null {
  if (key === ' ') return selection.anchor ? selection : { ...selection, anchor: selection.point };
  const direction = ARROWS[key];
  if (!direction) return null;
  const step = modifiers.shift ? 10 : 1;
  const clamp = ([x, y]: Point): Point => [
    Math.max(bounds.x, Math.min(x, bounds.x + bounds.width)),
    Math.max(bounds.y, Math.min(y, bounds.y + bounds.height)),
  ];
  const point = clamp([selection.point[0] + direction[0] * step, selection.point[1] + direction[1] * step]);
  if (!modifiers.spaceHeld || !selection.anchor) return { ...selection, point };
  // Moving the whole: both corners by what the point really moved (it stops at the screen's edge).
  const [dx, dy] = [point[0] - selection.point[0], point[1] - selection.point[1]];
  const anchor = clamp([selection.anchor[0] + dx, selection.anchor[1] + dy]);
  if (anchor[0] - selection.anchor[0] !== dx || anchor[1] - selection.anchor[1] !== dy) return selection;
  return { point, anchor };
}

/** What the keyboard's selection draws: the rectangle once anchored. */
export function keyboardState(selection: KeyboardSelection): SelectionState {
  if (!selection.anchor) return INITIAL_SELECTION;
  return { ...INITIAL_SELECTION, selectionBox: true, selectionBoxOrigin: selection.anchor, selectionBoxTarget: selection.point };
}
