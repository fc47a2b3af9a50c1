/** Press-drag-release selection of the overlay, as pure transitions; the end timer lives in the component. */

export type Point = [number, number];

export interface SelectionState {
  hold: boolean;
  selectionBox: boolean;
  selectionBoxOrigin: Point;
  selectionBoxTarget: Point;
  fading: boolean;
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
};

export function press(state: SelectionState, at: Point): SelectionState {
  return { ...state, selectionBox: false, fading: false, hold: true, selectionBoxOrigin: at, selectionBoxTarget: at };
}

/** The movement that brings the rectangle up does not move its corner; none does once the end timer runs. */
export function move(state: SelectionState, at: Point, endPending: boolean): SelectionState {
  let next = state;
  if (state.hold && !state.selectionBox) next = { ...next, selectionBox: true };
  if (state.selectionBox && !endPending) next = { ...next, selectionBoxTarget: at };
  return next;
}

export function close(state: SelectionState): SelectionState {
  return { ...state, hold: false, fading: true };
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
