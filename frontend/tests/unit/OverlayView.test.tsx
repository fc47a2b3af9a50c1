import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { coveredPart, type OverlayLayout } from '../../src/selection';
import { OverlayView } from '../../src/views/OverlayView';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

type Kind = 'mouseDown' | 'mouseMove' | 'mouseUp' | 'mouseLeave';

/** Fires a mouse event with page coordinates (jsdom keeps pageX at 0, so they are set on the event). */
function mouse(kind: Kind, x = 0, y = 0) {
  const area = screen.getByTestId('selection-area');
  const type = { mouseDown: 'mousedown', mouseMove: 'mousemove', mouseUp: 'mouseup', mouseLeave: 'mouseout' }[kind];
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, relatedTarget: kind === 'mouseLeave' ? document.body : null });
  Object.defineProperty(event, 'pageX', { value: x });
  Object.defineProperty(event, 'pageY', { value: y });
  act(() => {
    area.dispatchEvent(event);
  });
}

const box = () => screen.queryByTestId('selection-box');
const container = () => document.getElementById('container') as HTMLElement;

/** Runs the timers, then lets the screenshot request settle. */
async function advance(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
}

let log: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  bridge.reset();
  log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  render(<OverlayView />);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('SelectionArea', () => {
  it('press, drag, release: the rectangle follows, fades, and 300 ms later the corners are sent', async () => {
    mouse('mouseDown', 100, 50);
    expect(box()).toBeNull();
    mouse('mouseMove', 110, 60); // brings the rectangle up, corner stays
    expect(box()?.style.width).toBe('1px'); // |100 - 100 - 1|
    mouse('mouseMove', 300, 200);
    expect(box()?.style.cssText).toContain('left: 100px; top: 50px; width: 199px; height: 149px; transform: scale(1, 1)');
    mouse('mouseUp', 300, 200);
    expect(box()?.className).toContain('selection-box-fading');
    mouse('mouseMove', 400, 400); // no movement counts once the end timer runs
    await advance(299);
    expect(bridge.callsOf('screenshot')).toHaveLength(0);
    await advance(1);
    expect(box()).toBeNull();
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [100, 50], target: [300, 200] } }]);
    expect(log).toHaveBeenCalledWith('coords', { origin: [100, 50], target: [300, 200] });
  });

  it('a drag under way ends where the button comes up, even when the last movements never arrived', async () => {
    mouse('mouseDown', 100, 50);
    mouse('mouseMove', 110, 60);
    mouse('mouseMove', 160, 95);
    mouse('mouseUp', 300, 200);
    await advance(300);
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [100, 50], target: [300, 200] } }]);
  });

  it('hides the pointer during the screenshot request and brings the crosshair back on success and failure', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    for (const outcome of ['ok', 'fail'] as const) {
      const reply = bridge.deferred<unknown>();
      bridge.handle('screenshot', () => reply.promise);
      mouse('mouseDown', 5, 5);
      mouse('mouseUp', 5, 5);
      expect(container().style.cursor).toBe('crosshair');
      await advance(300);
      expect(container().style.cursor).toBe('none');
      await act(async () => (outcome === 'ok' ? reply.resolve(null) : reply.reject('Overlay window is not shown')));
      expect(container().style.cursor).toBe('crosshair');
    }
    expect(errors).toHaveBeenCalledWith('Overlay window is not shown');
  });

  it('over a still sends the corners at the release and leaves the screen and the pointer alone until the back end answers', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const still = { monitors: [{ x: 0, y: 0, width: 1280, height: 800, scale: 1 }], windows: [], adjust: false, still: true };
    act(() => bridge.emit('overlay_layout', still));
    const reply = bridge.deferred<unknown>();
    bridge.handle('screenshot', () => reply.promise);
    mouse('mouseDown', 100, 50);
    mouse('mouseMove', 101, 51);
    mouse('mouseMove', 300, 200);
    mouse('mouseUp', 300, 200);
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [100, 50], target: [300, 200] } }]);
    expect(box()?.className).toBe('selection-box');
    expect(screen.getByTestId('selection-dim').className).toBe('selection-dim');
    expect(container().style.cursor).toBe('crosshair');
    await act(async () => reply.reject('cannot write the screenshot'));
    expect(box()).toBeNull();
    expect(container().style.cursor).toBe('crosshair');
  });

  it.each([
    ['down-right', [300, 200], 'scale(1, 1)', '199px', '149px'],
    ['up-left', [40, 10], 'scale(-1, -1)', '61px', '41px'],
    ['up only', [150, 10], 'scale(1, -1)', '49px', '41px'],
    ['left only', [40, 90], 'scale(-1, 1)', '61px', '39px'],
  ])('mirrors the rectangle when dragged %s and sends the press point as origin', async (_dir, target, transform, width, height) => {
    mouse('mouseDown', 100, 50);
    mouse('mouseMove', 101, 51);
    mouse('mouseMove', target[0], target[1]);
    const style = box()!.style;
    expect([style.left, style.top, style.transform, style.width, style.height]).toEqual(['100px', '50px', transform, width, height]);
    mouse('mouseUp', target[0], target[1]);
    await advance(300);
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [100, 50], target } }]);
  });

  it('a click, with no movement or one that comes back within 2 px, sends two equal corners', async () => {
    mouse('mouseDown', 7, 8);
    mouse('mouseUp', 7, 8);
    await advance(300);
    mouse('mouseDown', 20, 30);
    mouse('mouseMove', 22, 29);
    mouse('mouseUp', 22, 28);
    await advance(300);
    expect(bridge.callsOf('screenshot').map((args) => args.coords)).toEqual([
      { origin: [7, 8], target: [7, 8] },
      { origin: [20, 30], target: [20, 30] },
    ]);
  });

  it('a drag whose movements reached the page as one ends where the button comes up', async () => {
    mouse('mouseDown', 20, 30);
    mouse('mouseMove', 90, 90);
    mouse('mouseUp', 90, 90);
    await advance(300);
    expect(bridge.callsOf('screenshot').map((args) => args.coords)).toEqual([{ origin: [20, 30], target: [90, 90] }]);
  });

  it('pressing again within 300 ms cancels the pending end and starts a new selection', async () => {
    mouse('mouseDown', 10, 10);
    mouse('mouseMove', 11, 11);
    mouse('mouseMove', 50, 50);
    mouse('mouseUp', 50, 50);
    await advance(200);
    mouse('mouseDown', 60, 60);
    expect(box()).toBeNull();
    await advance(500);
    expect(bridge.callsOf('screenshot')).toHaveLength(0);
    mouse('mouseMove', 61, 61);
    mouse('mouseMove', 80, 90);
    mouse('mouseLeave', 80, 90);
    await advance(300);
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [60, 60], target: [80, 90] } }]);
  });

  it('a leave reported with the pointer still inside (the window was hidden under it) ends nothing', async () => {
    const area = screen.getByTestId('selection-area');
    const leave = new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body, clientX: 400, clientY: 300 });
    act(() => {
      area.dispatchEvent(leave);
    });
    await advance(600);
    expect(bridge.callsOf('screenshot')).toHaveLength(0);
  });

  it('leaving the surface without a press ends a selection with the last corners ([0, 0] at first)', async () => {
    mouse('mouseLeave', 500, 500);
    await advance(300);
    mouse('mouseDown', 3, 4);
    mouse('mouseMove', 4, 5);
    mouse('mouseMove', 9, 9);
    mouse('mouseUp', 9, 9);
    await advance(300);
    mouse('mouseLeave', 1, 1);
    await advance(300);
    expect(bridge.callsOf('screenshot').map((args) => args.coords)).toEqual([
      { origin: [0, 0], target: [0, 0] },
      { origin: [3, 4], target: [9, 9] },
      { origin: [3, 4], target: [9, 9] },
    ]);
  });

  it('release then leave within 300 ms starts two timers and sends two requests with the same corners', async () => {
    mouse('mouseDown', 1, 2);
    mouse('mouseUp', 1, 2);
    await advance(100);
    mouse('mouseLeave', 1, 2);
    await advance(300);
    expect(bridge.callsOf('screenshot').map((args) => args.coords)).toEqual([
      { origin: [1, 2], target: [1, 2] },
      { origin: [1, 2], target: [1, 2] },
    ]);
  });

  it('rounds fractional pointer positions to whole numbers', async () => {
    mouse('mouseDown', 10.4, 20.6);
    mouse('mouseMove', 11, 21);
    mouse('mouseMove', 99.5, 50.49);
    mouse('mouseUp', 99.5, 50.49);
    await advance(300);
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [10, 21], target: [100, 50] } }]);
  });
});

describe('a window on each monitor', () => {
  const twoMonitors = {
    monitors: [
      { x: 0, y: 0, width: 1280, height: 720, scale: 1 },
      { x: 1280, y: 0, width: 800, height: 600, scale: 1 },
    ],
    windows: [],
    adjust: false,
    still: true,
    window_per_monitor: true,
  };

  /** A movement or release past the window's edge, which the web view reports to the document itself. */
  function beyond(type: 'mousemove' | 'mouseup', x: number, y: number) {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y });
    Object.defineProperty(event, 'pageX', { value: x });
    Object.defineProperty(event, 'pageY', { value: y });
    act(() => {
      document.documentElement.dispatchEvent(event);
    });
  }

  it('a drag goes on past the window into the next monitor and ends where the button comes up there', () => {
    act(() => bridge.emit('overlay_layout', twoMonitors));
    mouse('mouseDown', 1160, 130);
    mouse('mouseMove', 1200, 170);
    mouse('mouseLeave', 1286, 250); // the pointer crosses onto the next monitor's window
    beyond('mousemove', 1330, 300);
    expect(bridge.callsOf('screenshot')).toHaveLength(0);
    beyond('mouseup', 1370, 330);
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [1160, 130], target: [1370, 330] } }]);
    // The pointer goes on over to the other monitor's window: that sends nothing again.
    mouse('mouseLeave', 1500, 300);
    expect(bridge.callsOf('screenshot')).toHaveLength(1);
  });

  it("the document's own movements are ignored while nothing is pressed, and one window over all ends at the leave", () => {
    beyond('mousemove', 500, 500);
    beyond('mouseup', 500, 500);
    expect(box()).toBeNull();
    act(() => bridge.emit('overlay_layout', { ...twoMonitors, window_per_monitor: false }));
    mouse('mouseDown', 1160, 130);
    mouse('mouseMove', 1170, 140);
    mouse('mouseMove', 1200, 170);
    mouse('mouseLeave', 1286, 250);
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [1160, 130], target: [1200, 170] } }]);
  });

  it('one selection over every monitor: this window tells the others of its own and shows theirs', async () => {
    act(() => bridge.emit('overlay_layout', twoMonitors));
    mouse('mouseDown', 1160, 130);
    mouse('mouseMove', 1170, 140);
    mouse('mouseMove', 1250, 200);
    const shared = bridge.callsOf('share_overlay_selection');
    expect(shared.at(-1)).toEqual({ monitor: 0, rect: { x: 1160, y: 130, width: 90, height: 70 } });
    beyond('mouseup', 1370, 330);
    await act(async () => undefined); // the capture answered
    expect(bridge.callsOf('share_overlay_selection').at(-1)).toEqual({ monitor: 0, rect: null });

    // Another monitor's window has the selection: this one shows it, dimmed around, without the hint.
    act(() => bridge.emit('overlay_layout', twoMonitors));
    act(() => bridge.emit('overlay_selection', { monitor: 1, rect: { x: 1200, y: 100, width: 300, height: 200 } }));
    expect(box()?.style.cssText).toContain('left: 1200px; top: 100px; width: 299px; height: 199px');
    expect(screen.queryByTestId('overlay-hint')).toBeNull();
    expect(screen.queryByTestId('overlay-dim')).toBeNull();
    act(() => bridge.emit('overlay_selection', { monitor: 0, rect: null })); // its own, echoed: no change
    expect(box()).not.toBeNull();
    act(() => bridge.emit('overlay_selection', { monitor: 1, rect: null }));
    expect(box()).toBeNull();
    // A new showing forgets it; one window over all tells no one.
    act(() => bridge.emit('overlay_selection', { monitor: 1, rect: { x: 1200, y: 100, width: 300, height: 200 } }));
    act(() => bridge.emit('overlay_layout', { ...twoMonitors, window_per_monitor: false }));
    expect(box()).toBeNull();
    const before = bridge.callsOf('share_overlay_selection').length;
    mouse('mouseDown', 100, 100);
    mouse('mouseMove', 110, 110);
    mouse('mouseMove', 200, 200);
    expect(bridge.callsOf('share_overlay_selection')).toHaveLength(before);
  });

  it('each page is the covered area, placed at its own monitor', () => {
    const cases: [unknown, number, unknown][] = [
      [twoMonitors, 0, { x: 0, y: 0, width: 2080, height: 720 }],
      [twoMonitors, 1, { x: 1280, y: 0, width: 2080, height: 720 }],
      [{ ...twoMonitors, window_per_monitor: false }, 1, null],
      [{ ...twoMonitors, monitors: twoMonitors.monitors.slice(0, 1) }, 0, null],
      [twoMonitors, 2, null],
      [null, 0, null],
    ];
    for (const [layout, monitor, part] of cases) expect(coveredPart(layout as OverlayLayout | null, monitor)).toEqual(part);
  });
});

describe('Escape', () => {
  it('sends stop_screenshot mid-drag, with or without modifiers, and drops the drag', async () => {
    mouse('mouseDown', 10, 10);
    mouse('mouseMove', 11, 11);
    mouse('mouseMove', 40, 40);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.keyDown(document.body, { key: 'Escape', shiftKey: true, metaKey: true });
    fireEvent.keyDown(document.body, { key: 'a' });
    expect(bridge.callsOf('stop_screenshot')).toEqual([{}, {}]);
    expect(log).toHaveBeenCalledWith('ESC pressed');
    expect(box()).toBeNull();
    // Shown again: no button is held, so moving draws nothing, and leaving the surface sends
    // the empty corners of a selection without a press, not the abandoned rectangle.
    mouse('mouseMove', 50, 60);
    mouse('mouseMove', 70, 80);
    expect(box()).toBeNull();
    mouse('mouseLeave', -5, -5);
    await advance(300);
    expect(bridge.callsOf('screenshot')).toEqual([{ coords: { origin: [0, 0], target: [0, 0] } }]);
    // A new drag starts from its own press.
    mouse('mouseDown', 100, 100);
    mouse('mouseMove', 101, 101);
    mouse('mouseMove', 120, 130);
    mouse('mouseUp', 120, 130);
    await advance(300);
    expect(bridge.callsOf('screenshot')[1]).toEqual({ coords: { origin: [100, 100], target: [120, 130] } });
  });

  it('cancels a selection that was released but not yet sent', async () => {
    mouse('mouseDown', 10, 10);
    mouse('mouseMove', 11, 11);
    mouse('mouseMove', 40, 40);
    mouse('mouseUp', 40, 40);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await advance(1000);
    expect(bridge.callsOf('screenshot')).toHaveLength(0);
    expect(box()).toBeNull();
  });

  it('ignores a failed stop_screenshot', async () => {
    bridge.handle('stop_screenshot', () => Promise.reject('no overlay'));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await act(async () => {});
    expect(bridge.callsOf('stop_screenshot')).toHaveLength(1);
  });
});

describe('overlay page', () => {
  it('attaches only the overlay stylesheet and at start only asks for the layout it may have missed', () => {
    expect(document.head.querySelector('link[href="/assets/overlay-view.css"]')).not.toBeNull();
    expect(document.head.querySelector('link[href="/assets/main-view.css"]')).toBeNull();
    expect(bridge.calls).toEqual([{ cmd: 'get_overlay_layout', args: {} }]);
    expect(container().style.cursor).toBe('crosshair');
  });
});
