// What the page says about the capture shortcut: the keys the desktop bound, or, where nothing is
// bound, how to bind `notewick --capture`; never a shortcut nothing presses.
import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { TakeScreenshotHint } from '../../src/components/ShortcutBadge';
import { Welcome } from '../../src/components/Welcome';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

beforeEach(() => bridge.reset());

const BIND = "Bind a key to notewick --capture in your desktop's keyboard settings";

function welcomeLine() {
  return screen.getByRole('button', { name: 'Capture now' }).closest('p')?.textContent;
}

function hint() {
  return document.querySelector('h2')?.textContent;
}

const places = [
  {
    name: 'welcome',
    show: () => render(<Welcome onCaptureFailed={() => {}} />),
    text: welcomeLine,
    bound: 'Press Super+Ctrl+A anywhere to capture a region of the screen, or Capture now',
    none: `${BIND} to capture a region of the screen from anywhere, or Capture now`,
    binding: 'Capture a region of the screen: Capture now',
  },
  {
    name: 'empty panel',
    show: () =>
      render(
        <h2>
          <TakeScreenshotHint />
        </h2>,
      ),
    text: hint,
    bound: 'Super+Ctrl+A to take screenshot',
    none: `${BIND} to take screenshots`,
    binding: '',
  },
];

describe.each(places)('the $name', (place) => {
  it.each([
    ['bound', { state: 'bound', keys: 'Super+Ctrl+A' }],
    ['none', { state: 'none' }],
    ['binding', { state: 'binding' }],
  ] as const)('says what to press when the desktop answers %s', async (state, answer) => {
    bridge.handle('get_shortcut_binding', () => answer);
    place.show();
    await act(async () => {});
    expect(place.text()).toBe(place[state]);
  });

  it('follows a binding the desktop makes or drops after the page asked', async () => {
    bridge.handle('get_shortcut_binding', () => ({ state: 'binding' }));
    place.show();
    await act(async () => {});
    act(() => bridge.emit('shortcut_binding', { state: 'bound', keys: 'Meta+Ctrl+A' }));
    expect(place.text()).toBe(place.bound.replace('Super+Ctrl+A', 'Meta+Ctrl+A'));
    act(() => bridge.emit('shortcut_binding', { state: 'none' }));
    expect(place.text()).toBe(place.none);
  });

  it('keeps what it knows when an answer is not a binding', async () => {
    bridge.handle('get_shortcut_binding', () => ({ state: 'none' }));
    place.show();
    await act(async () => {});
    for (const payload of ['Super+Ctrl+A', { state: 'bound' }, { state: 'bound', keys: '' }, { state: 'later' }, null]) {
      act(() => bridge.emit('shortcut_binding', payload));
    }
    expect(place.text()).toBe(place.none);
  });
});

it('stops listening once gone', async () => {
  bridge.handle('get_shortcut_binding', () => ({ state: 'none' }));
  const view = render(<Welcome onCaptureFailed={() => {}} />);
  await act(async () => {});
  expect(bridge.listenerCount('shortcut_binding')).toBe(1);
  view.unmount();
  expect(bridge.listenerCount('shortcut_binding')).toBe(0);
});
