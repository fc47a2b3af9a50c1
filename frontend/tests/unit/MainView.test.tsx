import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PROMPT } from '../../src/defaultPrompt';
import { MainView } from '../../src/views/MainView';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

const SHOT = '/home/u/.local/share/io.notewick.Notewick/screenshots/2024-01-02_03-04-05.png';
const OTHER = '/home/u/.local/share/io.notewick.Notewick/screenshots/2024-01-01_00-00-00.png';

/** A secret store the fake bridge answers from. */
let keychain = '';

interface Start {
  key?: string;
  files?: unknown;
}

async function startMain({ key = '', files = [SHOT, OTHER] }: Start = {}) {
  keychain = key;
  bridge.handle('load_api_key', () => keychain);
  bridge.handle('store_api_key', (args) => {
    keychain = String(args.apiKey);
    return null;
  });
  bridge.handle('get_screenshot_files', () => files);
  bridge.handle('get_shortcut_binding', () => ({ state: 'bound', keys: 'Super+Ctrl+A' }));
  const view = render(<MainView />);
  await waitFor(() => expect(bridge.callsOf('load_api_key').length).toBeGreaterThan(0));
  await act(async () => {}); // let the settings load finish
  return view;
}

function panelShown(): string {
  if (screen.queryByLabelText('OpenAI API Key')) return 'settings';
  if (screen.queryByText('Generated code') || screen.queryByText('Generating code...')) return 'present-notes';
  if (screen.queryByText('Generate code from screenshot [↩]') || screen.queryByText('to take screenshot', { exact: false }))
    return 'screenshot-preview';
  return 'none';
}

function press(key: string, init: KeyboardEventInit = {}, target: Element = document.body) {
  fireEvent.keyDown(target, { key, ...init });
}

function selectScreenshot(path: string) {
  fireEvent.click(screen.getByAltText(path.slice(path.lastIndexOf('/') + 1)));
}

beforeEach(() => {
  bridge.reset();
});

describe('start of MainView', () => {
  it('opens on settings without a stored key, with Save disabled and an empty list for a null reply', async () => {
    await startMain({ files: null });
    expect(panelShown()).toBe('settings');
    expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
    expect((screen.getByLabelText('Prompt') as HTMLTextAreaElement).value).toBe(DEFAULT_PROMPT);
  });

  it('opens on the results panel with a stored key, showing an empty editor and preview', async () => {
    await startMain({ key: 'sk-test' });
    expect(panelShown()).toBe('present-notes');
    // The page holds the preview's place; the markup goes to the back end's own view.
    expect(screen.getByRole('region', { name: 'Preview' })).toBeTruthy();
    expect(document.querySelector('iframe')).toBeNull();
    expect(bridge.callsOf('load_preview')).toEqual([{ markup: '' }]);
    expect(document.querySelector('.cm-content')?.textContent).toBe('');
  });

  it('lists screenshots in the order received, as thumbnails through asset URLs, lazily loaded', async () => {
    await startMain();
    const images = screen.getAllByRole('img').filter((img) => img.closest('.screenshot-list'));
    // 184x120 CSS pixels at jsdom's device scale of 1.
    expect(images.map((img) => img.getAttribute('src'))).toEqual([
      'asset://localhost/' + encodeURIComponent(SHOT) + '?thumbnail=184x120',
      'asset://localhost/' + encodeURIComponent(OTHER) + '?thumbnail=184x120',
    ]);
    expect(images.every((img) => img.getAttribute('loading') === 'lazy' && img.getAttribute('decoding') === 'async')).toBe(true);
  });

  it('keeps the list when get_screenshot_files fails', async () => {
    await startMain();
    bridge.handle('get_screenshot_files', () => {
      throw 'folder unreadable';
    });
    await act(async () => bridge.emit('on_screenshot', SHOT));
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
  });

  it('attaches the main stylesheet once and subscribes to on_screenshot only while mounted', async () => {
    const view = await startMain();
    view.rerender(<MainView />);
    const links = document.head.querySelectorAll('link[href="/assets/main-view.css"]');
    expect(links).toHaveLength(1);
    expect(document.head.querySelector('link[href="/assets/overlay-view.css"]')).toBeNull();
    expect(bridge.listenerCount('on_screenshot')).toBe(1);
    view.unmount();
    expect(bridge.listenerCount('on_screenshot')).toBe(0);
  });
});

describe('on_screenshot', () => {
  it('sets the current screenshot and refreshes the list without leaving settings', async () => {
    await startMain();
    const NEW = '/shots/new one.png';
    bridge.handle('get_screenshot_files', () => [NEW, SHOT, OTHER]);
    await act(async () => bridge.emit('on_screenshot', NEW));
    expect(panelShown()).toBe('settings');
    expect(screen.getAllByRole('listitem')).toHaveLength(3);
    // The gear puts the settings away and brings them back; the capture is still the one in view.
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(panelShown()).toBe('screenshot-preview');
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(panelShown()).toBe('settings');
    fireEvent.change(screen.getByLabelText('OpenAI API Key'), { target: { value: 'k' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(panelShown()).toBe('screenshot-preview');
    expect(screen.getByAltText('Screenshot').getAttribute('src')).toBe('asset://localhost/' + encodeURIComponent(NEW));
  });
});

describe('panel transitions', () => {
  it("the menu's Settings... opens the settings from any panel", async () => {
    await startMain({ key: 'sk-test' });
    expect(panelShown()).toBe('present-notes');
    await act(async () => bridge.emit('open_settings', {}));
    expect(panelShown()).toBe('settings');
    // Shown already: chosen again, the settings stay.
    await act(async () => bridge.emit('open_settings', {}));
    expect(panelShown()).toBe('settings');
  });

  it('gear opens settings; Save opens the preview; a list entry opens the preview with that screenshot', async () => {
    await startMain({ key: 'sk-test' });
    // The desktop (or the shell's header bar) draws the one title bar: the page has no strip of its own.
    expect(document.querySelector('[data-notewick-drag-region]')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(panelShown()).toBe('settings');
    fireEvent.submit(screen.getByRole('button', { name: 'Save' }).closest('form')!);
    expect(panelShown()).toBe('screenshot-preview');
    expect(await screen.findByText('Super+Ctrl+A')).toBeTruthy();
    selectScreenshot(OTHER);
    expect(screen.getByAltText('Screenshot').getAttribute('src')).toContain(encodeURIComponent(OTHER));
  });

  it('Save does nothing while the key is empty (Enter in the key field included)', async () => {
    await startMain();
    fireEvent.submit(screen.getByLabelText('OpenAI API Key').closest('form')!);
    expect(panelShown()).toBe('settings');
  });

  it('a generation goes to the results panel and its reply fills editor and preview', async () => {
    await startMain({ key: 'sk-test' });
    const reply = bridge.deferred<unknown>();
    bridge.handle('generate_markup', () => reply.promise);
    selectScreenshot(SHOT);
    fireEvent.click(screen.getByRole('button', { name: 'Generate code from screenshot [↩]' }));
    expect(panelShown()).toBe('present-notes');
    expect(screen.getByText('Generating code...')).toBeTruthy();
    expect(bridge.callsOf('generate_markup')).toEqual([
      { apiKey: 'sk-test', prompt: DEFAULT_PROMPT, filePath: SHOT, imageSize: 2048, generationId: expect.any(String) },
    ]);
    await act(async () => reply.resolve({ markup: '<p class="x">Hi</p>', short_description: 'greeting' }));
    expect(screen.queryByText('Generating code...')).toBeNull();
    expect(document.querySelector('.cm-content')?.textContent).toBe('<p class="x">Hi</p>');
    expect(bridge.callsOf('load_preview').at(-1)).toEqual({ markup: '<p class="x">Hi</p>', filePath: SHOT });
  });

  it('a failed generation logs the error and returns to the preview panel with the same screenshot', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await startMain({ key: 'sk-test' });
    bridge.handle('generate_markup', () => Promise.reject('Failed to parse response from OpenAI'));
    selectScreenshot(SHOT);
    await act(async () => press('Enter'));
    expect(panelShown()).toBe('screenshot-preview');
    expect(screen.getByAltText('Screenshot').getAttribute('src')).toContain(encodeURIComponent(SHOT));
    expect(errors).toHaveBeenCalledWith('Error generating questions from screenshot:', 'Failed to parse response from OpenAI');
    expect(errors).toHaveBeenCalledWith({ title: 'Error', description: 'Oops! There was an error: Failed to parse response from OpenAI' });
  });

  it('"b" and Back return to the preview panel', async () => {
    await startMain({ key: 'sk-test' });
    press('b');
    expect(panelShown()).toBe('screenshot-preview');
    selectScreenshot(SHOT);
    bridge.handle('generate_markup', () => new Promise(() => undefined));
    press('Enter');
    expect(screen.getByText('Generating code...')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(panelShown()).toBe('screenshot-preview');
  });

  it('Escape discards the current screenshot; the file stays listed and can be picked again', async () => {
    await startMain({ key: 'sk-test' });
    selectScreenshot(SHOT);
    press('Escape');
    expect(screen.queryByAltText('Screenshot')).toBeNull();
    expect(await screen.findByText('Super+Ctrl+A')).toBeTruthy();
    press('Enter'); // no screenshot: nothing happens
    expect(bridge.callsOf('generate_markup')).toHaveLength(0);
    selectScreenshot(SHOT);
    fireEvent.click(screen.getByRole('button', { name: 'Discard screenshot [esc]' }));
    expect(screen.queryByAltText('Screenshot')).toBeNull();
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
  });

  it("clicking a list entry during a generation opens the preview; the reply still lands, on its own screenshot's result", async () => {
    await startMain({ key: 'sk-test' });
    const first = bridge.deferred<unknown>();
    bridge.handle('generate_markup', () => first.promise);
    selectScreenshot(SHOT);
    press('Enter');
    selectScreenshot(OTHER);
    expect(panelShown()).toBe('screenshot-preview');
    expect(screen.getByAltText('Screenshot').getAttribute('src')).toContain(encodeURIComponent(OTHER));
    press('b'); // only bound on the results panel
    expect(panelShown()).toBe('screenshot-preview');
    bridge.handle('generate_markup', () => new Promise(() => undefined));
    press('Enter'); // a second generation, for OTHER, never answers
    expect(bridge.callsOf('generate_markup').map((args) => args.filePath)).toEqual([SHOT, OTHER]);
    await act(async () => first.resolve({ markup: '<b>done</b>', short_description: '' }));
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '<b>done</b>', score: null }]);
    // Not over OTHER's generation, which stays on screen.
    expect(screen.getByText('Generating code...')).toBeTruthy();
    expect(document.querySelector('.cm-content')?.textContent).toBe('');
  });
});

describe('keys', () => {
  const modifiers: [string, KeyboardEventInit][] = [
    ['Shift', { shiftKey: true }],
    ['Control', { ctrlKey: true }],
    ['Alt', { altKey: true }],
    ['Meta', { metaKey: true }],
  ];

  it.each(modifiers)('ignores Enter, Escape and b with %s held', async (_name, init) => {
    await startMain({ key: 'sk-test' });
    press('b', init);
    press('B', init);
    expect(panelShown()).toBe('present-notes');
    press('b');
    selectScreenshot(SHOT);
    press('Enter', init);
    press('Escape', init);
    expect(bridge.callsOf('generate_markup')).toHaveLength(0);
    expect(screen.getByAltText('Screenshot')).toBeTruthy();
  });

  it('ignores keys while the focus is in an editable element', async () => {
    await startMain({ key: 'sk-test' });
    const editor = document.querySelector('.cm-content') as HTMLElement;
    expect(editor.getAttribute('contenteditable')).toBe('true');
    editor.focus();
    press('b', {}, editor);
    press('Enter', {}, editor);
    expect(panelShown()).toBe('present-notes');

    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.change(screen.getByLabelText('OpenAI API Key'), { target: { value: 'k' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    selectScreenshot(SHOT);
    const field = document.createElement('input');
    document.body.appendChild(field);
    field.focus();
    press('Enter', {}, field);
    press('Escape', {}, field);
    field.remove();
    expect(bridge.callsOf('generate_markup')).toHaveLength(0);
    expect(screen.getByAltText('Screenshot')).toBeTruthy();
  });

  it('Enter on the results panel is suppressed and does nothing else', async () => {
    await startMain({ key: 'sk-test' });
    const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(panelShown()).toBe('present-notes');
    expect(bridge.callsOf('generate_markup')).toHaveLength(0);
  });
});

describe('overlapping generations', () => {
  it('the first reply ends the loading state, the last one decides what is shown', async () => {
    await startMain({ key: 'sk-test' });
    const replies = [bridge.deferred<unknown>(), bridge.deferred<unknown>()];
    let n = 0;
    bridge.handle('generate_markup', () => replies[n++].promise);
    selectScreenshot(SHOT);
    press('Enter');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    press('Enter');
    expect(bridge.callsOf('generate_markup')).toHaveLength(2);
    await act(async () => replies[1].resolve({ markup: '<i>second</i>', short_description: '' }));
    expect(screen.queryByText('Generating code...')).toBeNull();
    expect(document.querySelector('.cm-content')?.textContent).toBe('<i>second</i>');
    await act(async () => replies[0].resolve({ markup: '<i>first</i>' }));
    expect(document.querySelector('.cm-content')?.textContent).toBe('<i>first</i>');
  });

  it('a failure of either returns to the preview panel', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await startMain({ key: 'sk-test' });
    const replies = [bridge.deferred<unknown>(), bridge.deferred<unknown>()];
    let n = 0;
    bridge.handle('generate_markup', () => replies[n++].promise);
    selectScreenshot(SHOT);
    press('Enter');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    press('Enter');
    await act(async () => replies[0].resolve({ markup: '<i>ok</i>' }));
    expect(panelShown()).toBe('present-notes');
    await act(async () => replies[1].reject('Failed to send request to OpenAI. Error: refused'));
    expect(panelShown()).toBe('screenshot-preview');
  });

  it('a reply without markup shows an empty editor', async () => {
    await startMain({ key: 'sk-test' });
    bridge.handle('generate_markup', () => ({ short_description: 'no markup' }));
    selectScreenshot(SHOT);
    await act(async () => press('Enter'));
    expect(document.querySelector('.cm-content')?.textContent).toBe('');
  });
});

describe('settings', () => {
  it('stores each key change at once and disables Save for an empty key', async () => {
    await startMain();
    const field = screen.getByLabelText('OpenAI API Key') as HTMLInputElement;
    expect(field.type).toBe('password');
    expect(field.id).toBe('openai-key');
    expect(field.name).toBe('openai-key');
    fireEvent.change(field, { target: { value: 'sk-1' } });
    expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', false);
    fireEvent.change(field, { target: { value: '' } });
    expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
    // Stores run one at a time, in order: the second starts when the first has answered.
    await waitFor(() => expect(bridge.callsOf('store_api_key')).toEqual([{ apiKey: 'sk-1' }, { apiKey: '' }]));
    expect(localStorage.getItem('apiKey')).toBeNull();
  });

  it('stores the prompt as typed and sends it; Reset prompt restores and stores the default', async () => {
    await startMain();
    const text = 'Line "one"\nзаголовок 見出し\n';
    fireEvent.change(screen.getByLabelText('Prompt'), { target: { value: text } });
    expect(localStorage.getItem('prompt')).toBe(text);
    fireEvent.click(screen.getByRole('button', { name: 'Reset prompt' }));
    expect(panelShown()).toBe('settings'); // Reset does not submit
    expect(localStorage.getItem('prompt')).toBe(DEFAULT_PROMPT);
    expect((screen.getByLabelText('Prompt') as HTMLTextAreaElement).value).toBe(DEFAULT_PROMPT);
    fireEvent.change(screen.getByLabelText('Prompt'), { target: { value: '' } });
    expect(localStorage.getItem('prompt')).toBe('');
    fireEvent.change(screen.getByLabelText('OpenAI API Key'), { target: { value: 'k' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    selectScreenshot(SHOT);
    press('Enter');
    expect(bridge.callsOf('generate_markup')[0]).toEqual({ apiKey: 'k', prompt: '', filePath: SHOT, imageSize: 2048, generationId: expect.any(String) });
  });

  it.each([
    ['a stored prompt is used', 'Mine\n"quoted" ✓', 'Mine\n"quoted" ✓'],
    ['an empty stored prompt counts as missing', '', DEFAULT_PROMPT],
  ])('%s', async (_name, stored, expected) => {
    localStorage.setItem('prompt', stored);
    await startMain();
    expect((screen.getByLabelText('Prompt') as HTMLTextAreaElement).value).toBe(expected);
  });

  it('moves an old local-storage key into an empty secret store and opens the results panel', async () => {
    localStorage.setItem('apiKey', 'sk-old');
    await startMain();
    expect(bridge.callsOf('store_api_key')).toEqual([{ apiKey: 'sk-old' }]);
    expect(localStorage.getItem('apiKey')).toBeNull();
    expect(panelShown()).toBe('present-notes');
  });

  it('keeps the secret store key over an old local-storage entry, which is removed', async () => {
    localStorage.setItem('apiKey', 'sk-old');
    await startMain({ key: 'sk-new' });
    expect(bridge.callsOf('store_api_key')).toHaveLength(0);
    expect(localStorage.getItem('apiKey')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect((screen.getByLabelText('OpenAI API Key') as HTMLInputElement).value).toBe('sk-new');
  });

  it('keeps the old entry when the secret store refuses it, and opens on settings', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    localStorage.setItem('apiKey', 'sk-old');
    keychain = '';
    bridge.handle('load_api_key', () => '');
    bridge.handle('store_api_key', () => Promise.reject('Secret service unavailable'));
    bridge.handle('get_screenshot_files', () => []);
    render(<MainView />);
    await waitFor(() => expect(bridge.callsOf('load_api_key')).toHaveLength(2));
    await act(async () => {});
    expect(localStorage.getItem('apiKey')).toBe('sk-old');
    expect(panelShown()).toBe('settings');
  });

  it('behaves as if no key were stored when load_api_key fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.handle('load_api_key', () => Promise.reject('locked'));
    bridge.handle('get_screenshot_files', () => []);
    render(<MainView />);
    await waitFor(() => expect(bridge.callsOf('load_api_key')).toHaveLength(1));
    await act(async () => {});
    expect(panelShown()).toBe('settings');
  });
});

describe('default prompt', () => {
  it('is four lines, 122 characters, with no trailing line feed', () => {
    expect(DEFAULT_PROMPT).toBe(
      'You are an expert Tailwind designer. For the image below, write the HTML with Tailwind classes to \n  recreate the UI.\n\n===',
    );
    expect(DEFAULT_PROMPT).toHaveLength(122);
    expect(DEFAULT_PROMPT.split('\n').map((line) => line.length)).toEqual([98, 18, 0, 3]);
  });
});

describe('code editor', () => {
  it('a user edit logs the text and re-renders the preview; a new reply replaces the text without an edit', async () => {
    const { EditorView } = await import('@codemirror/view');
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await startMain({ key: 'sk-test' });
    const reply = bridge.deferred<unknown>();
    bridge.handle('generate_markup', () => reply.promise);
    press('b');
    selectScreenshot(SHOT);
    press('Enter');
    await act(async () => reply.resolve({ markup: '<div>a</div>', short_description: 's' }));
    expect(log.mock.calls.filter((call) => call[0] === 'val:')).toHaveLength(0);

    const editor = EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!;
    act(() => {
      editor.dispatch({ changes: { from: 4, insert: ' class="bg-red-500"' }, userEvent: 'input.type' });
    });
    const text = '<div class="bg-red-500">a</div>';
    expect(log).toHaveBeenCalledWith('val:', text);
    // The edit goes to the preview verbatim; the back end wraps it in the preview document.
    expect(bridge.callsOf('load_preview').at(-1)).toEqual({ markup: text, filePath: SHOT });
  });
});
