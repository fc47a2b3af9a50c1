// Keyboard, context menu, alt text and key store faults found by attacking the main view.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MainView } from '../../src/views/MainView';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

const SHOT = '/home/u/.local/share/io.notewick.Notewick/screenshots/2024-01-02_03-04-05.png';
const OTHER = '/home/u/.local/share/io.notewick.Notewick/screenshots/2024-01-01_00-00-00.png';

async function startMain(loadKey: () => unknown = () => 'sk-test') {
  bridge.handle('load_api_key', loadKey);
  bridge.handle('get_screenshot_files', () => [SHOT, OTHER]);
  render(<MainView />);
  await waitFor(() => expect(bridge.callsOf('load_api_key').length).toBeGreaterThan(0));
  await act(async () => {});
}

/** Presses Enter on `target` as a browser would deliver it; true when the page kept the default action. */
function enterOn(target: HTMLElement): boolean {
  target.focus();
  return fireEvent.keyDown(target, { key: 'Enter' });
}

beforeEach(() => bridge.reset());

describe('Enter on a focused button presses that button', () => {
  it.each([
    ['Discard', () => screen.getByRole('button', { name: 'Discard screenshot [esc]' })],
    ['the gear', () => screen.getByRole('button', { name: 'Settings' })],
    ['a list entry', () => screen.getByAltText('2024-01-01_00-00-00.png').closest('button')!],
  ])('%s: no generation, and the key is left to the button', async (_name, button) => {
    await startMain();
    fireEvent.keyDown(document.body, { key: 'b' });
    fireEvent.click(screen.getByAltText('2024-01-02_03-04-05.png'));
    expect(enterOn(button())).toBe(true);
    expect(bridge.callsOf('generate_markup')).toHaveLength(0);
  });

  it('Enter with the focus on no control still generates', async () => {
    await startMain();
    fireEvent.keyDown(document.body, { key: 'b' });
    fireEvent.click(screen.getByAltText('2024-01-02_03-04-05.png'));
    (document.activeElement as HTMLElement | null)?.blur();
    expect(enterOn(document.body)).toBe(false);
    expect(bridge.callsOf('generate_markup')).toHaveLength(1);
  });
});

describe('page chrome', () => {
  it('offers the context menu (and its Reload) only in text fields and the editor', async () => {
    await startMain();
    const menuOpens = (target: Element) => fireEvent.contextMenu(target);
    expect(menuOpens(document.querySelector('.cm-content')!)).toBe(true);
    expect(menuOpens(screen.getByText('Generated code'))).toBe(false);
    expect(menuOpens(document.body)).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(menuOpens(screen.getByLabelText('OpenAI API Key'))).toBe(true);
    expect(menuOpens(screen.getByLabelText('Prompt'))).toBe(true);
  });

  it('names listed screenshots by file name, never by full path', async () => {
    await startMain();
    const alts = [...document.querySelectorAll('.screenshot-list img')].map((img) => img.getAttribute('alt'));
    expect(alts).toEqual(['2024-01-02_03-04-05.png', '2024-01-01_00-00-00.png']);
  });
});

describe('key store', () => {
  it('stores in order, one at a time, and the last typed value wins', async () => {
    await startMain(() => '');
    const pending: ((value: null) => void)[] = [];
    bridge.handle('store_api_key', () => new Promise((resolve) => pending.push(resolve)));
    const field = screen.getByLabelText('OpenAI API Key');
    for (const value of ['s', 'sk', 'sk-', '']) fireEvent.change(field, { target: { value } });
    expect(bridge.callsOf('store_api_key')).toEqual([{ apiKey: 's' }]);
    await act(async () => pending[0](null));
    expect(bridge.callsOf('store_api_key')).toEqual([{ apiKey: 's' }, { apiKey: '' }]);
    await act(async () => pending[1](null));
    expect(bridge.callsOf('store_api_key')).toHaveLength(2);
  });

  it('a key typed while the stored one is still loading is kept', async () => {
    const loaded = bridge.deferred<unknown>();
    bridge.handle('load_api_key', () => loaded.promise);
    bridge.handle('get_screenshot_files', () => []);
    render(<MainView />);
    await waitFor(() => expect(bridge.callsOf('load_api_key')).toHaveLength(1));
    fireEvent.change(screen.getByLabelText('OpenAI API Key'), { target: { value: 'sk-typed' } });
    await act(async () => loaded.resolve('sk-stored'));
    expect((screen.getByLabelText('OpenAI API Key') as HTMLInputElement).value).toBe('sk-typed');
    expect(bridge.callsOf('store_api_key')).toEqual([{ apiKey: 'sk-typed' }]);
  });

  it('overwrites the old local-storage key before removing it', async () => {
    localStorage.setItem('apiKey', 'sk-old-123');
    const log: string[][] = [];
    const { setItem, removeItem } = Storage.prototype;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key, value) {
      log.push(['set', key, value]);
      setItem.call(this, key, value);
    });
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(function (this: Storage, key) {
      log.push(['remove', key]);
      removeItem.call(this, key);
    });
    await startMain(() => '');
    vi.restoreAllMocks();
    expect(log).toEqual([
      ['set', 'apiKey', '\0'.repeat('sk-old-123'.length)],
      ['remove', 'apiKey'],
    ]);
    expect(localStorage.getItem('apiKey')).toBeNull();
  });
});
