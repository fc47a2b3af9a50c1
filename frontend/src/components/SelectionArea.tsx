import { useEffect } from 'react';
import { END_DELAY_MS, monitorsOf, useSelectionGestures, type SelectionProps } from '../hooks/useSelectionGestures';
import { Magnifier } from './Magnifier';
import {
  boxStyle,
  type Handle,
  handleOffset,
  HANDLES,
  monitorAt,
  type OverlayLayout,
  readoutPosition,
  readoutText,
  type Rect,
  rectOf,
  type SelectionState,
  INITIAL_SELECTION,
} from '../selection';

export { END_DELAY_MS };
export const HINT_TEXT = 'Drag to capture, click for a window, Enter for the screen, Space and arrows to select by keyboard, Esc to cancel';
export const WINDOW_HINT_TEXT = 'Click a window to capture it, Esc to cancel';

const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/** A capture across monitors of different scales is taken at the largest. */
function scaleFor(rect: Rect, layout: OverlayLayout | null): number {
  const monitors = monitorsOf(layout);
  const under = monitors.filter((m) => overlaps(m, { ...rect, width: Math.max(rect.width, 1), height: Math.max(rect.height, 1) }));
  return Math.max(...(under.length ? under : [monitorAt(monitors, [rect.x, rect.y])!]).map((m) => m.scale));
}

/** The screen dimmed around `hole` (four plain strips), or all of it without one. */
function Dim({ hole, fading = false, testId }: { hole: Rect | null; fading?: boolean; testId: string }) {
  return (
    <div className={fading ? 'selection-dim selection-box-fading' : 'selection-dim'} data-testid={testId}>
      {hole ? (
        <>
          <div style={{ left: 0, top: 0, right: 0, height: hole.y }} />
          <div style={{ left: 0, top: hole.y + hole.height, right: 0, bottom: 0 }} />
          <div style={{ left: 0, top: hole.y, width: hole.x, height: hole.height }} />
          <div style={{ left: hole.x + hole.width, top: hole.y, right: 0, height: hole.height }} />
        </>
      ) : (
        <div style={{ inset: 0 }} />
      )}
    </div>
  );
}

/** The dimmed surroundings, the rectangle, its size readout and, while adjusting, its handles. */
function SelectionMarks({ state, layout, onHandle }: { state: SelectionState; layout: OverlayLayout | null; onHandle: (h: Handle) => void }) {
  const rect = rectOf(state.selectionBoxOrigin, state.selectionBoxTarget);
  const boxClass = ['selection-box', state.fading && 'selection-box-fading', state.adjusting && 'selection-box-adjusting']
    .filter(Boolean)
    .join(' ');
  return (
    <>
      {state.selectionBox && (
        <>
          <Dim hole={rect} fading={state.fading} testId="selection-dim" />
          <div className={boxClass} data-testid="selection-box" style={boxStyle(state.selectionBoxOrigin, state.selectionBoxTarget)} />
        </>
      )}
      {state.selectionBox && !state.fading && (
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
                onHandle(h);
              }}
            />
          );
        })}
    </>
  );
}

/** The window under the pointer: its outline and its size in device pixels. */
function WindowHighlight({ window: shown, layout }: { window: Rect; layout: OverlayLayout | null }) {
  return (
    <>
      <div
        className="window-highlight"
        data-testid="window-highlight"
        style={{ left: shown.x, top: shown.y, width: shown.width, height: shown.height }}
      />
      <div
        className="selection-readout"
        data-testid="window-size"
        style={readoutPosition(shown, monitorAt(monitorsOf(layout), [shown.x, shown.y + shown.height])!)}
      >
        {readoutText(shown, scaleFor(shown, layout))}
      </div>
    </>
  );
}

interface AreaProps extends SelectionProps {
  /** A selection made in another monitor's overlay window, shown here as far as it reaches. */
  mirrored?: Rect | null;
  /** Hears of this page's own selection as it changes (null: none), for the other windows. */
  onSelectionShown?: (rect: Rect | null) => void;
}

const NO_HANDLE = () => undefined;

/** Tells `onShown` of the selection on screen each time it changes. */
function useShownSelection(state: SelectionState, onShown: ((rect: Rect | null) => void) | undefined) {
  const rect = state.selectionBox && !state.fading ? rectOf(state.selectionBoxOrigin, state.selectionBoxTarget) : null;
  const key = rect ? `${rect.x},${rect.y},${rect.width},${rect.height}` : '';
  useEffect(() => {
    if (!onShown) return;
    const [x, y, width, height] = key ? key.split(',').map(Number) : [];
    onShown(key ? { x, y, width, height } : null);
  }, [key, onShown]);
}

export function SelectionArea(props: AreaProps) {
  const { layout = null, capturing = false, mirrored = null, onSelectionShown } = props;
  const { state, hovered, hint, ending, keyPoint, windowMode, startHandleDrag, handlers } = useSelectionGestures(props);
  useShownSelection(state, onSelectionShown);
  const own = state.hold || state.selectionBox || ending;
  // Another monitor's window has the selection: this one shows its part, with no marks of its own.
  const mirror = !own && !capturing && mirrored ? mirrored : null;
  const idle = !own && !mirror;
  // Where the magnifier looks: the corner being dragged, or the keyboard's point.
  const dragging = state.hold && state.selectionBox;
  const magnified = capturing || ending ? null : dragging ? state.selectionBoxTarget : keyPoint;
  return (
    <div className="selection-area" data-testid="selection-area" {...handlers}>
      {idle && !capturing && <Dim hole={hovered} testId="overlay-dim" />}
      {hint &&
        idle &&
        monitorsOf(layout).map((m, index) => (
          <div key={index} className="overlay-hint" data-testid="overlay-hint" style={{ left: m.x + m.width / 2, top: m.y + 24 }}>
            {windowMode ? WINDOW_HINT_TEXT : HINT_TEXT}
          </div>
        ))}
      {hovered && idle && !capturing && <WindowHighlight window={hovered} layout={layout} />}
      {keyPoint && idle && !capturing && <div className="keyboard-point" data-testid="keyboard-point" style={{ left: keyPoint[0], top: keyPoint[1] }} />}
      <SelectionMarks state={state} layout={layout} onHandle={startHandleDrag} />
      {mirror && (
        <SelectionMarks
          state={{ ...INITIAL_SELECTION, selectionBox: true, selectionBoxOrigin: [mirror.x, mirror.y], selectionBoxTarget: [mirror.x + mirror.width, mirror.y + mirror.height] }}
          layout={layout}
          onHandle={NO_HANDLE}
        />
      )}
      {magnified && <Magnifier at={magnified} monitor={monitorAt(monitorsOf(layout), magnified)!} />}
    </div>
  );
}
