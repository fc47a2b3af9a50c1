import { END_DELAY_MS, useSelectionGestures, type SelectionProps } from '../hooks/useSelectionGestures';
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
} from '../selection';

export { END_DELAY_MS };
export const HINT_TEXT = 'Drag to capture, click for a window, Esc to cancel';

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
          <div className={state.fading ? 'selection-dim selection-box-fading' : 'selection-dim'} data-testid="selection-dim">
            <div style={{ left: 0, top: 0, right: 0, height: rect.y }} />
            <div style={{ left: 0, top: rect.y + rect.height, right: 0, bottom: 0 }} />
            <div style={{ left: 0, top: rect.y, width: rect.x, height: rect.height }} />
            <div style={{ left: rect.x + rect.width, top: rect.y, right: 0, height: rect.height }} />
          </div>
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

export function SelectionArea(props: SelectionProps) {
  const { layout = null, capturing = false } = props;
  const { state, hovered, hint, ending, startHandleDrag, handlers } = useSelectionGestures(props);
  const idle = !state.hold && !state.selectionBox && !ending;
  return (
    <div className="selection-area" data-testid="selection-area" {...handlers}>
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
      <SelectionMarks state={state} layout={layout} onHandle={startHandleDrag} />
    </div>
  );
}
