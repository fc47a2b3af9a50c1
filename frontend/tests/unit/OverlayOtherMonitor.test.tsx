// The overlay page in the window on a monitor other than the first (`monitor=1` in its address).
import { act, render, screen } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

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

// The page reads its monitor when its module loads: loaded again here at the second monitor's address.
let OverlayView: typeof import('../../src/views/OverlayView').OverlayView;
let bridge: typeof import('./fakeBridge');
beforeAll(async () => {
  window.history.replaceState(null, '', '/index.html?window_id=overlay&monitor=1');
  vi.resetModules();
  ({ OverlayView } = await import('../../src/views/OverlayView'));
  bridge = await import('./fakeBridge');
});

describe('the window on the second monitor', () => {
  it('takes no press before the layout has placed it, then is the covered area scrolled to its monitor', () => {
    bridge.reset();
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const scrolled = vi.spyOn(window, 'scrollTo').mockImplementation(() => undefined);
    render(<OverlayView />);
    // Unplaced, a press here would be in this window's own points: there is nothing to press.
    expect(screen.queryByTestId('selection-area')).toBeNull();
    act(() => bridge.emit('overlay_layout', twoMonitors));
    expect(screen.getByTestId('selection-area')).not.toBeNull();
    expect(scrolled).toHaveBeenLastCalledWith(1280, 0);
    expect(document.getElementById('container')?.style.width).toBe('2080px');
    // Its selections are told to the others as this monitor's.
    act(() => bridge.emit('overlay_selection', { monitor: 0, rect: { x: 1200, y: 100, width: 300, height: 200 } }));
    expect(screen.getByTestId('selection-box').style.left).toBe('1200px');
  });
});
