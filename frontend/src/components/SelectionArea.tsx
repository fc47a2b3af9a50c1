import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useDocumentKeydown } from '../keys';
import {
  boxStyle,
  close,
  coordsOf,
  finish,
  INITIAL_SELECTION,
  move,
  press,
  type Point,
  type SelectionCoords,
  type SelectionState,
} from '../selection';

export const END_DELAY_MS = 300;

function pointOf(event: MouseEvent): Point {
  // The back end takes whole numbers only; some web views report fractional page positions.
  return [Math.round(event.pageX), Math.round(event.pageY)];
}

export function SelectionArea({ onSelectionEnd }: { onSelectionEnd: (coords: SelectionCoords) => void }) {
  const [state, setState] = useState<SelectionState>(INITIAL_SELECTION);
  // Events can arrive faster than React renders; the ref always holds the latest state.
  const current = useRef(state);
  const animationInProgress = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestOnEnd = useRef(onSelectionEnd);
  latestOnEnd.current = onSelectionEnd;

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

  // Escape ends the selection (the view asks the back end to hide the overlay): a drag in
  // progress is dropped with its pending end, so the next showing starts with no button
  // held and no rectangle, and nothing is captured later.
  useDocumentKeydown((event) => {
    if (event.key !== 'Escape') return;
    cancelPendingEnd();
    apply(INITIAL_SELECTION);
  });

  const handleMouseDown = (event: MouseEvent) => {
    cancelPendingEnd();
    apply(press(current.current, pointOf(event)));
  };

  const handleMouseMove = (event: MouseEvent) => {
    const next = move(current.current, pointOf(event), animationInProgress.current !== null);
    if (next !== current.current) apply(next);
  };

  const closeSelectionBox = () => {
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

  // Hiding the overlay window under a resting pointer reports a leave too, with the pointer
  // still inside; only a pointer that really crosses the surface's edge ends a selection.
  const handleMouseLeave = (event: MouseEvent) => {
    const inside =
      event.clientX > 0 && event.clientY > 0 && event.clientX < window.innerWidth - 1 && event.clientY < window.innerHeight - 1;
    if (document.visibilityState === 'hidden' || inside) return;
    closeSelectionBox();
  };

  return (
    <div
      className="selection-area"
      data-testid="selection-area"
      onMouseDown={handleMouseDown}
      onMouseMove={handleMouseMove}
      onMouseUp={closeSelectionBox}
      onMouseLeave={handleMouseLeave}
    >
      {state.selectionBox && (
        <div
          className={state.fading ? 'selection-box selection-box-fading' : 'selection-box'}
          data-testid="selection-box"
          style={boxStyle(state.selectionBoxOrigin, state.selectionBoxTarget)}
        />
      )}
    </div>
  );
}
