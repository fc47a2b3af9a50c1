// The overlay's states beyond press-drag-release: the hint, the size readout, the window under
// the pointer, Shift for a square, and a selection held for adjusting. One table, one scenario a row.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { HINT_TEXT, SelectionArea, WINDOW_HINT_TEXT } from '../../src/components/SelectionArea';
import type { OverlayLayout } from '../../src/selection';
import { OverlayView } from '../../src/views/OverlayView';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

type Step =
  | ['down' | 'move' | 'up' | 'leave', number, number, { shiftKey?: boolean; altKey?: boolean }?]
  | ['key' | 'keyup', string, { shiftKey?: boolean; ctrlKey?: boolean; repeat?: boolean }?]
  | ['handle', string, number, number]
  | ['wait', number]
  | ['show'];

const TWO_MONITORS: OverlayLayout = {
  monitors: [
    { x: 0, y: 0, width: 1280, height: 800, scale: 1 },
    { x: 1280, y: 0, width: 1280, height: 800, scale: 1 },
  ],
  windows: [
    { x: 300, y: 200, width: 402, height: 323 },
    { x: 100, y: 100, width: 900, height: 600 },
  ],
  adjust: false,
};
const AT_SCALE_2: OverlayLayout = { monitors: [{ x: 0, y: 0, width: 640, height: 400, scale: 2 }], windows: [], adjust: false };
const ADJUST_SETTING: OverlayLayout = { ...TWO_MONITORS, adjust: true };
const OVER_A_STILL: OverlayLayout = { ...TWO_MONITORS, still: true };
const POINTER_ON_SECOND: OverlayLayout = { ...TWO_MONITORS, pointer: { x: 1500, y: 100 } };
const FOR_A_WINDOW: OverlayLayout = { ...TWO_MONITORS, mode: 'window', pointer: { x: 350, y: 250 } };
const FOR_A_WINDOW_NONE_KNOWN: OverlayLayout = { ...TWO_MONITORS, windows: [], mode: 'window' };

function fire(target: Element, type: string, x: number, y: number, modifiers: object = {}) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, relatedTarget: type === 'mouseout' ? document.body : null, ...modifiers });
  Object.defineProperty(event, 'pageX', { value: x });
  Object.defineProperty(event, 'pageY', { value: y });
  act(() => {
    target.dispatchEvent(event);
  });
}

async function run(steps: Step[], layout: OverlayLayout | null) {
  const area = () => screen.getByTestId('selection-area');
  const show = () => act(() => bridge.emit('overlay_layout', layout ? { ...layout } : layout));
  if (layout) show();
  for (const step of steps) {
    switch (step[0]) {
      case 'down':
      case 'move':
      case 'up':
      case 'leave': {
        const type = { down: 'mousedown', move: 'mousemove', up: 'mouseup', leave: 'mouseout' }[step[0]];
        fire(area(), type, step[1], step[2], step[3]);
        break;
      }
      case 'key':
        fireEvent.keyDown(document.body, { key: step[1], ...step[2] });
        break;
      case 'keyup':
        fireEvent.keyUp(document.body, { key: step[1] });
        break;
      case 'handle':
        fire(screen.getByTestId(`handle-${step[1]}`), 'mousedown', step[2], step[3]);
        fire(area(), 'mousemove', step[2], step[3]);
        fire(area(), 'mousemove', step[2] + 15, step[3] + 25);
        fire(area(), 'mouseup', step[2] + 15, step[3] + 25);
        break;
      case 'wait':
        await act(async () => {
          vi.advanceTimersByTime(step[1]);
        });
        break;
      case 'show':
        show();
        break;
    }
  }
}

const drag = (from: [number, number], to: [number, number], up: { shiftKey?: boolean; altKey?: boolean } = {}): Step[] => [
  ['down', ...from],
  ['move', from[0] + 1, from[1] + 1],
  ['move', ...to, up],
  ['up', ...to, up],
];

const text = (id: string) => screen.queryAllByTestId(id).map((element) => element.textContent);
const sent = () => bridge.callsOf('screenshot').map((args) => args.coords);

beforeEach(() => {
  vi.useFakeTimers();
  bridge.reset();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  render(<OverlayView />);
});

afterEach(() => {
  vi.useRealTimers();
});

interface Row {
  what: string;
  layout: OverlayLayout | null;
  steps: Step[];
  hints?: number;
  readout?: string[];
  highlight?: boolean;
  handles?: number;
  coords?: unknown[];
  hintText?: string;
  /** The dimming before a press: none, all of the screen, or the strips around a window. */
  dim?: 'none' | 'all' | 'around';
  windowSize?: string[];
  magnifier?: boolean;
  /** The keyboard's cross. */
  point?: [number, number] | null;
}

const ROWS: Row[] = [
  { what: 'the hint before the first press, on each monitor', layout: TWO_MONITORS, steps: [], hints: 2 },
  { what: 'the hint on the page itself before the layout arrives', layout: null, steps: [], hints: 1 },
  { what: 'no hint once pressed', layout: TWO_MONITORS, steps: [['down', 10, 10]], hints: 0 },
  { what: 'the hint again at the next showing', layout: TWO_MONITORS, steps: [...drag([10, 10], [50, 50]), ['wait', 300], ['show']], hints: 2 },
  { what: 'the size while dragging', layout: TWO_MONITORS, steps: drag([100, 50], [300, 200]).slice(0, 3), readout: ['200 × 150'] },
  { what: 'the size in device pixels at scale 2', layout: AT_SCALE_2, steps: drag([10, 10], [210, 160]).slice(0, 3), readout: ['400 × 300'] },
  { what: 'no size once released', layout: TWO_MONITORS, steps: drag([100, 50], [300, 200]), readout: [] },
  {
    what: 'Shift keeps it square, in the drag direction',
    layout: TWO_MONITORS,
    steps: [...drag([400, 300], [300, 250], { shiftKey: true }), ['wait', 300]],
    coords: [{ origin: [400, 300], target: [300, 200] }],
  },
  { what: 'the window under the pointer is highlighted', layout: TWO_MONITORS, steps: [['move', 350, 250]], highlight: true },
  { what: 'no highlight over the bare screen', layout: TWO_MONITORS, steps: [['move', 2000, 700]], highlight: false },
  { what: 'no highlight while pressed', layout: TWO_MONITORS, steps: [['move', 350, 250], ['down', 350, 250]], highlight: false },
  {
    what: 'a click takes the topmost window under it, frame included',
    layout: TWO_MONITORS,
    steps: [['move', 350, 250], ['down', 350, 250], ['up', 350, 250], ['wait', 300]],
    coords: [{ origin: [300, 200], target: [702, 523] }],
  },
  {
    what: 'a click on the bare screen sends equal corners',
    layout: TWO_MONITORS,
    steps: [['down', 2000, 700], ['up', 2000, 700], ['wait', 300]],
    coords: [{ origin: [2000, 700], target: [2000, 700] }],
  },
  {
    what: 'over a live screen the corners are sent once the rectangle has faded out',
    layout: TWO_MONITORS,
    steps: [...drag([100, 50], [300, 200]), ['wait', 299]],
    coords: [],
  },
  {
    what: 'over a still the corners are sent at the release, without waiting for the fade',
    layout: OVER_A_STILL,
    steps: [...drag([100, 50], [300, 200]), ['wait', 0]],
    coords: [{ origin: [100, 50], target: [300, 200] }],
  },
  {
    what: 'a release with Alt holds the selection: nothing is sent, the handles show',
    layout: TWO_MONITORS,
    steps: [...drag([100, 50], [300, 200], { altKey: true }), ['wait', 1000], ['leave', -1, -1], ['wait', 1000]],
    handles: 8,
    readout: ['200 × 150'],
    coords: [],
  },
  {
    what: 'arrows move by 1, Shift by 10, Ctrl resizes; Enter captures',
    layout: TWO_MONITORS,
    steps: [
      ...drag([300, 200], [100, 50], { altKey: true }),
      ['key', 'ArrowRight'],
      ['key', 'ArrowDown', { shiftKey: true }],
      ['key', 'ArrowRight', { ctrlKey: true }],
      ['key', 'ArrowUp', { ctrlKey: true, shiftKey: true }],
      ['key', 'Enter'],
      ['wait', 300],
    ],
    handles: 0,
    coords: [{ origin: [101, 60], target: [302, 200] }],
  },
  {
    what: 'Ctrl+arrows never shrink it below one pixel',
    layout: ADJUST_SETTING,
    steps: [...drag([10, 10], [12, 12]), ['key', 'ArrowLeft', { ctrlKey: true, shiftKey: true }], ['key', 'Enter'], ['wait', 300]],
    coords: [{ origin: [10, 10], target: [11, 12] }],
  },
  {
    what: 'the setting holds a selection without Alt; a handle drags its corner',
    layout: ADJUST_SETTING,
    steps: [...drag([100, 50], [300, 200]), ['handle', 'se', 300, 200], ['handle', 'nw', 100, 50], ['key', 'Enter'], ['wait', 300]],
    coords: [{ origin: [115, 75], target: [315, 225] }],
  },
  {
    what: 'Escape drops a held selection: an Enter after it has nothing selected and takes the monitor',
    layout: ADJUST_SETTING,
    steps: [...drag([100, 50], [300, 200]), ['key', 'Escape'], ['key', 'Enter'], ['wait', 1000]],
    handles: 0,
    coords: [{ origin: [0, 0], target: [1280, 800] }],
  },
  { what: 'the whole screen is dimmed before any press', layout: null, steps: [], dim: 'all' },
  { what: 'the window under the pointer shows bright, with its size', layout: TWO_MONITORS, steps: [['move', 350, 250]], dim: 'around', windowSize: ['402 × 323'] },
  { what: 'the window size counts device pixels', layout: { ...AT_SCALE_2, windows: [{ x: 10, y: 10, width: 100, height: 50 }] }, steps: [['move', 20, 20]], windowSize: ['200 × 100'] },
  { what: 'the dimming goes to the rectangle once pressed', layout: TWO_MONITORS, steps: drag([100, 50], [300, 200]).slice(0, 3), dim: 'none' },
  { what: 'a magnifier while dragging', layout: TWO_MONITORS, steps: drag([100, 50], [300, 200]).slice(0, 3), magnifier: true },
  { what: 'no magnifier before a press or after the release', layout: TWO_MONITORS, steps: [['move', 350, 250], ...drag([100, 50], [300, 200])], magnifier: false },
  {
    what: 'Enter with nothing selected takes the monitor under the pointer',
    layout: TWO_MONITORS,
    steps: [['move', 2000, 700], ['key', 'Enter'], ['wait', 300]],
    coords: [{ origin: [1280, 0], target: [2560, 800] }],
  },
  {
    what: 'Enter before the pointer has moved takes the monitor it was on at the show',
    layout: POINTER_ON_SECOND,
    steps: [['key', 'Enter'], ['wait', 300]],
    coords: [{ origin: [1280, 0], target: [2560, 800] }],
  },
  {
    what: 'arrows move the keyboard point from the pointer, Space sets a corner, arrows stretch, Enter captures',
    layout: POINTER_ON_SECOND,
    steps: [
      ['key', 'ArrowLeft'],
      ['key', 'ArrowUp', { shiftKey: true }],
      ['key', ' '],
      ['keyup', ' '],
      ['key', 'ArrowRight', { shiftKey: true }],
      ['key', 'ArrowRight', { shiftKey: true }],
      ['key', 'ArrowDown', { shiftKey: true }],
      ['key', 'ArrowDown'],
      ['key', 'Enter'],
      ['wait', 300],
    ],
    coords: [{ origin: [1499, 90], target: [1519, 101] }],
  },
  {
    what: 'the keyboard rectangle shows its size and the magnifier, and the pointer moving leaves it be',
    layout: POINTER_ON_SECOND,
    steps: [['key', ' '], ['keyup', ' '], ['key', 'ArrowRight', { shiftKey: true }], ['key', 'ArrowDown', { shiftKey: true }], ['move', 100, 100]],
    readout: ['10 × 10'],
    magnifier: true,
    point: null,
  },
  { what: 'the keyboard point is shown before Space', layout: POINTER_ON_SECOND, steps: [['key', 'ArrowDown']], point: [1500, 101], magnifier: true },
  {
    what: 'Space held with the arrows moves the whole rectangle; a repeated Space changes nothing',
    layout: POINTER_ON_SECOND,
    steps: [
      ['key', ' '],
      ['keyup', ' '],
      ['key', 'ArrowRight', { shiftKey: true }],
      ['key', 'ArrowDown', { shiftKey: true }],
      ['key', ' '],
      ['key', ' ', { repeat: true }],
      ['key', 'ArrowLeft', { shiftKey: true }],
      ['key', 'ArrowUp'],
      ['keyup', ' '],
      ['key', 'Enter'],
      ['wait', 300],
    ],
    coords: [{ origin: [1490, 99], target: [1500, 109] }],
  },
  {
    what: 'the keyboard point stops at the edge of the screen',
    layout: { ...TWO_MONITORS, pointer: { x: 2555, y: 5 } },
    steps: [['key', ' '], ['keyup', ' '], ['key', 'ArrowRight', { shiftKey: true }], ['key', 'ArrowUp', { shiftKey: true }], ['key', 'ArrowDown', { shiftKey: true }], ['key', 'Enter'], ['wait', 300]],
    coords: [{ origin: [2555, 5], target: [2560, 10] }],
  },
  {
    what: 'an empty keyboard rectangle is no selection: Enter takes the monitor',
    layout: POINTER_ON_SECOND,
    steps: [['key', ' '], ['key', 'Enter'], ['wait', 300]],
    coords: [{ origin: [1280, 0], target: [2560, 800] }],
  },
  {
    what: 'a press drops the keyboard selection',
    layout: POINTER_ON_SECOND,
    steps: [['key', ' '], ['keyup', ' '], ['key', 'ArrowRight'], ['key', 'ArrowDown'], ...drag([100, 50], [300, 200]), ['wait', 300]],
    coords: [{ origin: [100, 50], target: [300, 200] }],
    point: null,
  },
  {
    what: 'Escape drops the keyboard selection in one press',
    layout: POINTER_ON_SECOND,
    steps: [['key', ' '], ['keyup', ' '], ['key', 'ArrowRight'], ['key', 'Escape'], ['wait', 300]],
    coords: [],
    point: null,
    dim: 'all',
  },
  { what: 'opened for a window: its own hint', layout: FOR_A_WINDOW, steps: [], hints: 2, hintText: WINDOW_HINT_TEXT },
  {
    what: 'opened for a window: a click takes the topmost window under it',
    layout: FOR_A_WINDOW,
    steps: [['move', 350, 250], ['down', 350, 250], ['up', 350, 250], ['wait', 300]],
    coords: [{ origin: [300, 200], target: [702, 523] }],
  },
  {
    what: 'opened for a window: a drag draws no rectangle and takes the window where it is released',
    layout: FOR_A_WINDOW,
    steps: [...drag([150, 150], [320, 210]).slice(0, 3), ['wait', 0]],
    readout: [],
  },
  {
    what: 'opened for a window: a click off every window captures nothing and the overlay stays',
    layout: FOR_A_WINDOW,
    steps: [['down', 2000, 700], ['up', 2000, 700], ['leave', -1, -1], ['wait', 1000]],
    coords: [],
  },
  {
    what: 'opened for a window: Enter takes the window under the pointer as it was at the show',
    layout: FOR_A_WINDOW,
    steps: [['key', 'Enter'], ['wait', 300]],
    coords: [{ origin: [300, 200], target: [702, 523] }],
  },
  {
    what: 'opened for a window where none is known: a drag selects as for a region',
    layout: FOR_A_WINDOW_NONE_KNOWN,
    steps: [...drag([100, 50], [300, 200]), ['wait', 300]],
    hints: 0,
    coords: [{ origin: [100, 50], target: [300, 200] }],
  },
];

it.each(ROWS)('$what', async (row) => {
  await run(row.steps, row.layout);
  if (row.hints !== undefined) expect(text('overlay-hint')).toEqual(Array(row.hints).fill(row.hintText ?? HINT_TEXT));
  if (row.dim !== undefined) {
    const strips = screen.queryByTestId('overlay-dim')?.children.length ?? 0;
    expect(strips === 0 ? 'none' : strips === 1 ? 'all' : 'around').toBe(row.dim);
  }
  if (row.windowSize !== undefined) expect(text('window-size')).toEqual(row.windowSize);
  if (row.magnifier !== undefined) expect(screen.queryByTestId('magnifier') !== null).toBe(row.magnifier);
  if (row.point !== undefined) {
    const point = screen.queryByTestId('keyboard-point');
    expect(point ? [parseInt(point.style.left), parseInt(point.style.top)] : null).toEqual(row.point);
  }
  if (row.readout !== undefined) expect(text('selection-readout')).toEqual(row.readout);
  if (row.highlight !== undefined) expect(screen.queryByTestId('window-highlight') !== null).toBe(row.highlight);
  if (row.handles !== undefined) expect(screen.queryAllByTestId(/^handle-/)).toHaveLength(row.handles);
  if (row.coords !== undefined) expect(sent()).toEqual(row.coords);
});

it('keeps the size readout on the monitor near its edges', async () => {
  await run(drag([1200, 700], [1270, 790]).slice(0, 3), TWO_MONITORS);
  const readout = screen.getByTestId('selection-readout').style;
  // Below the rectangle would leave the first monitor: above it instead, and within the monitor's width.
  expect([readout.left, readout.top]).toEqual(['1160px', '670px']);
});

it('shows no window highlight while the capture is under way, even when the pointer moves', async () => {
  const reply = bridge.deferred<unknown>();
  bridge.handle('screenshot', () => reply.promise);
  await run([['move', 350, 250], ['down', 350, 250], ['up', 350, 250], ['wait', 300], ['move', 351, 251]], TWO_MONITORS);
  expect(bridge.callsOf('screenshot')).toHaveLength(1);
  expect(screen.queryByTestId('window-highlight')).toBeNull();
  await act(async () => reply.resolve(null));
  await run([['move', 352, 252]], null);
  expect(screen.queryByTestId('window-highlight')).not.toBeNull();
});

it('dims the screen around the rectangle, not inside it, and fades the dimming with it', async () => {
  await run(drag([100, 50], [300, 200]).slice(0, 3), TWO_MONITORS);
  const strips = [...screen.getByTestId('selection-dim').children].map((strip) => (strip as HTMLElement).style.cssText);
  expect(strips).toEqual([
    'left: 0px; top: 0px; right: 0px; height: 50px;',
    'left: 0px; top: 200px; right: 0px; bottom: 0px;',
    'left: 0px; top: 50px; width: 100px; height: 150px;',
    'left: 300px; top: 50px; right: 0px; height: 150px;',
  ]);
  await run([['up', 300, 200]], null);
  expect(screen.getByTestId('selection-dim').className).toContain('selection-box-fading');
  await run([['wait', 300]], null);
  expect(screen.queryByTestId('selection-dim')).toBeNull();
});

// A page still loading when the overlay showed missed `overlay_layout`: it asks for it.
it.each([
  ['shows the layout the back end answers', TWO_MONITORS, null, 2],
  ['keeps a layout told before the answer came', AT_SCALE_2, TWO_MONITORS, 2],
])('a page that loads after the overlay showed %s', async (_what, answer, told, hints) => {
  cleanup();
  const reply = bridge.deferred<unknown>();
  bridge.handle('get_overlay_layout', () => reply.promise);
  render(<OverlayView />);
  if (told) act(() => bridge.emit('overlay_layout', { ...told }));
  await act(async () => reply.resolve(answer));
  expect(text('overlay-hint')).toHaveLength(hints);
});

// The magnifier asks for the pixels around the dragged corner one request at a time: a drag faster
// than the answers asks next for where the pointer is by then, not for every place it passed.
it('the magnifier asks for the latest corner once the answer before has come, and shows its position', async () => {
  const answers: ReturnType<typeof bridge.deferred<unknown>>[] = [];
  bridge.handle('overlay_pixels', () => {
    answers.push(bridge.deferred<unknown>());
    return answers[answers.length - 1].promise;
  });
  await run([['down', 100, 50], ['move', 101, 51], ['move', 120, 70], ['move', 130, 80], ['move', 140, 90]], TWO_MONITORS);
  expect(bridge.callsOf('overlay_pixels')).toEqual([{ x: 100, y: 50 }]);
  await act(async () => answers[0].resolve({ x: 240, y: 140, size: 1, pixels: [0xff0000] }));
  expect(screen.getByTestId('magnifier-position').textContent).toBe('240, 140');
  expect(bridge.callsOf('overlay_pixels')).toEqual([
    { x: 100, y: 50 },
    { x: 140, y: 90 },
  ]);
  await act(async () => answers[1].resolve(null));
  expect(bridge.callsOf('overlay_pixels')).toHaveLength(2);
});

// Over a still the screen is left as it is until the capture is answered; a window hidden before
// the answer reached its page (another monitor's window, a lost reply) starts the next showing
// clean, corners kept.
it('a showing after a capture still being answered shows no rectangle, readout or magnifier of it', async () => {
  bridge.handle('screenshot', () => bridge.deferred<unknown>().promise);
  await run([['down', 100, 50], ['move', 101, 51], ['move', 300, 200], ['up', 300, 200]], OVER_A_STILL);
  expect(screen.queryByTestId('selection-box')).not.toBeNull();
  await run([['show']], OVER_A_STILL);
  expect(screen.queryByTestId('selection-box')).toBeNull();
  expect(screen.queryByTestId('selection-readout')).toBeNull();
  expect(screen.queryByTestId('magnifier')).toBeNull();
  expect(screen.queryAllByTestId('overlay-hint')).toHaveLength(2);
  await run([['leave', -1, -1], ['wait', 300]], null);
  expect(sent()).toEqual([{ origin: [100, 50], target: [300, 200] }, { origin: [100, 50], target: [300, 200] }]);
});

// Where the overlay is a window on each monitor and the display does not tell where the pointer
// is (Wayland), the keys start on the monitor of the window they are typed in.
it.each([
  ['Enter takes the window\'s own monitor', [['key', 'Enter'], ['wait', 300]] as Step[], { origin: [1280, 0], target: [2560, 800] }],
  [
    'the keyboard point starts in its middle',
    [['key', ' '], ['keyup', ' '], ['key', 'ArrowRight'], ['key', 'ArrowDown'], ['key', 'Enter'], ['wait', 300]] as Step[],
    { origin: [1920, 400], target: [1921, 401] },
  ],
])('with a window on each monitor and no pointer known, %s', async (_what, steps, coords) => {
  cleanup();
  const ended: unknown[] = [];
  render(<SelectionArea layout={{ ...TWO_MONITORS, windows: [] }} home={TWO_MONITORS.monitors[1]} onSelectionEnd={(c) => ended.push(c)} />);
  await run(steps, null);
  expect(ended).toEqual([coords]);
});
