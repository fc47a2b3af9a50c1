// One screenshot in view at a time, and what the user kept is never changed behind their back:
// captures and replies that arrive while something else is shown, edits, Undo and Tab.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MainView } from '../../src/views/MainView';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

const DIR = '/home/u/.local/share/io.notewick.Notewick/screenshots/';
const SHOT = DIR + '2024-01-02_03-04-05.png';
const OTHER = DIR + '2024-01-01_00-00-00.png';
const NEW = DIR + '2024-01-03_00-00-00.png';
const SCORED = { score: 82, render: 'data:image/png;base64,UkVOREVS', diff: 'data:image/png;base64,RElGRg==', width: 640, height: 400 };
const version = (id: number, current: boolean, edited = false) => ({ id, score: null, savedAt: '2024-01-02T03:04:05Z', current, edited });

async function startMain(results: Record<string, string> = {}) {
  bridge.handle('load_api_key', () => 'sk-test');
  bridge.handle('get_screenshot_files', () => [SHOT, OTHER]);
  bridge.handle('get_result_files', () => Object.keys(results));
  bridge.handle('load_result', (args) => results[String(args.filePath).slice(DIR.length)] ?? null);
  bridge.handle('list_result_versions', (args) => (results[String(args.filePath).slice(DIR.length)] ? [version(1, true)] : []));
  bridge.handle('score_markup', () => SCORED);
  bridge.handle('get_shortcut_binding', () => ({ state: 'bound', keys: 'Super+Ctrl+A' }));
  render(<MainView />);
  await waitFor(() => expect(bridge.callsOf('load_api_key')).toHaveLength(1));
  await act(async () => {});
}

const editorText = () => document.querySelector('.cm-content')?.textContent ?? null;
const comparePicture = () => screen.queryByAltText('Screenshot')?.getAttribute('src') ?? null;
const generateButton = () => screen.queryByRole('button', { name: 'Generate code from screenshot [↩]' });
const select = async (path: string) => act(async () => fireEvent.click(screen.getByAltText(path.slice(DIR.length))));
const capture = async (path: string) => act(async () => bridge.emit('on_screenshot', path));
const pause = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const editorView = async () => {
  const { EditorView } = await import('@codemirror/view');
  return EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!;
};

beforeEach(() => bridge.reset());

describe('a capture', () => {
  it('made while a result is shown opens on itself, ready to generate; nothing of the result before stays or is scored against it', async () => {
    await startMain({ '2024-01-01_00-00-00.png': '<h1>other</h1>' });
    await select(OTHER);
    expect(editorText()).toBe('<h1>other</h1>');
    await capture(NEW);
    expect(generateButton()).toBeTruthy();
    expect(comparePicture()).toContain(encodeURIComponent(NEW));
    expect(screen.queryByRole('button', { name: 'Copy' })).toBeNull();
    await pause(1200); // past the score's delay
    expect(bridge.callsOf('score_markup').filter((call) => call.filePath === NEW)).toEqual([]);
    bridge.handle('generate_markup', () => new Promise(() => undefined));
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(bridge.callsOf('generate_markup').map((call) => call.filePath)).toEqual([NEW]);
    expect(editorText()).toBe('');
  });

  it('after a restart, on the empty results panel, opens on itself and Enter generates it', async () => {
    await startMain();
    expect(screen.getByText('Generated code')).toBeTruthy();
    expect(screen.getByText(/to take screenshot/).textContent).toBe('Super+Ctrl+A to take screenshot'); // what to do first
    await capture(NEW);
    expect(generateButton()).toBeTruthy();
    bridge.handle('generate_markup', () => new Promise(() => undefined));
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(bridge.callsOf('generate_markup').map((call) => call.filePath)).toEqual([NEW]);
  });

  it('made while an answer streams in lets it go on; the answer lands on its own screenshot, beside its picture', async () => {
    await startMain();
    const reply = bridge.deferred<unknown>();
    bridge.handle('generate_markup', () => reply.promise);
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'Enter' });
    await capture(NEW);
    expect(screen.getByText('Generating code...')).toBeTruthy();
    await act(async () => reply.resolve({ markup: '<p>shot</p>' }));
    expect(editorText()).toBe('<p>shot</p>');
    expect(comparePicture()).toContain(encodeURIComponent(SHOT));
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '<p>shot</p>', score: null }]);
    expect(bridge.callsOf('score_markup').every((call) => call.filePath === SHOT)).toBe(true);
  });
});

describe('edits and Undo', () => {
  const undo = async () => {
    const { undo: undoCommand } = await import('@codemirror/commands');
    const view = await editorView();
    act(() => void undoCommand(view));
  };
  const type = async (text: string, from = 0) => {
    const view = await editorView();
    act(() => view.dispatch({ changes: { from, insert: text }, userEvent: 'input.type' }));
  };
  const saved = () => [...bridge.callsOf('store_result'), ...bridge.callsOf('add_result_version')].map((call) => call.markup);

  // Each way a new text reaches the editor; Undo after it and after an edit of it stops at it.
  it.each([
    [
      'an answer that streamed in',
      async () => {
        const reply = bridge.deferred<unknown>();
        bridge.handle('generate_markup', () => reply.promise);
        await select(SHOT);
        fireEvent.keyDown(document.body, { key: 'b' });
        await act(async () => fireEvent.keyDown(document.body, { key: 'Enter' }));
        await act(async () => reply.resolve({ markup: '<p>answer</p>' }));
      },
      '<p>answer</p>',
    ],
    [
      'a restored version',
      async () => {
        bridge.handle('restore_result_version', () => ({ markup: '<p>first</p>', versions: [version(2, false), version(1, true)] }));
        bridge.handle('list_result_versions', () => [version(2, true), version(1, false)]);
        await select(OTHER);
        await waitFor(() => expect(screen.getByRole('button', { name: 'Version 1' })).toBeTruthy());
        await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Version 1' })));
      },
      '<p>first</p>',
    ],
    [
      'a discarded refinement',
      async () => {
        const refined = bridge.deferred<unknown>();
        bridge.handle('generate_markup', () => refined.promise);
        await select(OTHER);
        await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Refine' })));
        await act(async () => refined.resolve({ markup: '<p>refined</p>' }));
        fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
      },
      '<p>two</p>',
    ],
  ])('Undo never goes past %s', async (_name, arrive, text) => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await startMain({ '2024-01-01_00-00-00.png': '<p>two</p>', '2024-01-02_03-04-05.png': '<p>shot</p>' });
    await arrive();
    await waitFor(() => expect(editorText()).toBe(text));
    await undo();
    expect(editorText()).toBe(text);
    await type('!');
    await undo();
    await undo();
    expect(editorText()).toBe(text);
  });

  it.each([
    ['an answer without markup', { short_description: 'no markup' }],
    ['an answer of blank markup', { markup: '  \n' }],
  ])('%s is shown as it is but not kept over the result', async (_name, answer) => {
    await startMain({ '2024-01-02_03-04-05.png': '<p>shot</p>' });
    bridge.handle('generate_markup', () => answer);
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'b' });
    await act(async () => fireEvent.keyDown(document.body, { key: 'Enter' }));
    expect(editorText()?.trim()).toBe('');
    expect(bridge.callsOf('add_result_version')).toEqual([]);
  });

  it('an edit still waiting when a capture arrives is kept with the screenshot it was typed for', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await startMain({ '2024-01-02_03-04-05.png': '<p>shot</p>' });
    await select(SHOT);
    await type('!');
    await capture(NEW);
    await pause(700);
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '!<p>shot</p>', score: null, edited: true }]);
    expect(generateButton()).toBeTruthy();
  });

  // An earlier generation of the screenshot in view, left streaming while the user was elsewhere,
  // lands after the user came back to its result.
  it.each([
    ['the user typed (an edit still waiting)', () => type('!'), '!<p>shot</p>', ['!<p>shot</p>', '<p>answer</p>']],
    ['the cursor is in the editor', async () => act(async () => (await editorView()).contentDOM.focus()), '<p>shot</p>', ['<p>answer</p>']],
    ['the user did nothing with the code', async () => {}, '<p>answer</p>', ['<p>answer</p>']],
  ])('an earlier answer landing when %s', async (_name, work, shown, added) => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await startMain({ '2024-01-02_03-04-05.png': '<p>shot</p>' });
    const reply = bridge.deferred<unknown>();
    bridge.handle('generate_markup', () => reply.promise);
    const current: Record<string, boolean> = {};
    bridge.handle('add_result_version', (args) => {
      current[String(args.markup)] = args.current !== false;
      return [{ ...version(3, args.current !== false) }, version(2, args.current === false), version(1, false)];
    });
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'b' });
    fireEvent.keyDown(document.body, { key: 'Enter' });
    await select(OTHER); // the generation goes on without being shown
    await select(SHOT);
    await waitFor(() => expect(editorText()).toBe('<p>shot</p>'));
    await work();
    await act(async () => reply.resolve({ markup: '<p>answer</p>' }));
    await pause(700);
    // The code on screen is the current version on disk: an edit is kept first, and an answer that
    // stays off screen is kept beside it.
    expect(editorText()).toBe(shown);
    expect(bridge.callsOf('add_result_version').map((call) => call.markup)).toEqual(added);
    expect(current['<p>answer</p>']).toBe(shown === '<p>answer</p>');
    const notice = document.querySelector('.notice')?.textContent ?? '';
    expect(notice.includes('kept as Version 3')).toBe(shown !== '<p>answer</p>');
  });

  it.each([
    ['the window is hidden', () => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    }],
    ['the page is left', () => window.dispatchEvent(new Event('pagehide'))],
  ])('an edit still waiting is kept at once when %s', async (_name, leave) => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await startMain({ '2024-01-02_03-04-05.png': '<p>shot</p>' });
    await select(SHOT);
    await type('!');
    try {
      await act(async () => leave());
    } finally {
      delete (document as { visibilityState?: unknown }).visibilityState;
    }
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '!<p>shot</p>', score: null, edited: true }]);
  });

  it('an emptied editor is not saved over the result; the edit before it was kept as a version of its own', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await startMain({ '2024-01-02_03-04-05.png': '<p>shot</p>' });
    await select(SHOT);
    await type('!');
    await pause(700);
    const view = await editorView();
    act(() => view.dispatch({ changes: { from: 0, to: view.state.doc.length }, userEvent: 'delete' }));
    await pause(700);
    expect(saved()).toEqual(['!<p>shot</p>']);
    expect(bridge.callsOf('add_result_version')[0]).toMatchObject({ edited: true });
  });
});

describe('Tab in the editor', () => {
  it('moves on when the editor was reached by the keyboard and indents once the user works in it; the way out is told', async () => {
    await startMain({ '2024-01-02_03-04-05.png': '<p>shot</p>' });
    await select(SHOT);
    const view = await editorView();
    const tab = () => fireEvent.keyDown(view.contentDOM, { key: 'Tab', code: 'Tab', keyCode: 9 });
    act(() => view.contentDOM.focus());
    tab();
    expect(view.state.doc.toString()).toBe('<p>shot</p>');
    fireEvent.mouseDown(view.contentDOM);
    tab();
    expect(view.state.doc.toString()).not.toBe('<p>shot</p>');
    const hint = document.getElementById(view.contentDOM.getAttribute('aria-describedby') ?? '');
    expect(hint?.textContent).toBe('Tab indents. To leave the editor, press Esc, then Tab.');
  });
});

describe('Stop', () => {
  it('also ends an earlier generation of the same screenshot (Back, then Enter again): its answer after "Stopped" is neither shown nor kept', async () => {
    await startMain();
    const replies = [bridge.deferred<unknown>(), bridge.deferred<unknown>()];
    let n = 0;
    bridge.handle('generate_markup', () => replies[n++].promise);
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    fireEvent.keyDown(document.body, { key: 'Enter' });
    const ids = bridge.callsOf('generate_markup').map((call) => call.generationId);
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(document.querySelector('.notice')?.textContent).toContain('Stopped');
    expect(bridge.callsOf('stop_generation').map((call) => call.generationId).sort()).toEqual([...ids].sort());
    await act(async () => replies[0].resolve({ markup: '<p>whole answer</p>' }));
    await act(async () => replies[1].reject('Stopped'));
    expect(generateButton()).toBeTruthy();
    expect(bridge.callsOf('add_result_version')).toEqual([]);
    fireEvent.click(screen.getByAltText(SHOT.slice(DIR.length)));
    await act(async () => {});
    expect(generateButton()).toBeTruthy(); // no result was kept to open
  });
});

describe('a generation left running in the background', () => {
  it('does not end the waiting for the one asked after coming back: that one streams on, with Stop, and its answer is the current version', async () => {
    await startMain({ '2024-01-02_03-04-05.png': '<p>shot</p>' });
    const replies = [bridge.deferred<unknown>(), bridge.deferred<unknown>()];
    let n = 0;
    bridge.handle('generate_markup', () => replies[n++].promise);
    bridge.handle('add_result_version', (args) => [version(2, args.current !== false), version(1, args.current === false)]);
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'b' });
    fireEvent.keyDown(document.body, { key: 'Enter' });
    await select(OTHER); // the first goes on in the background
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'b' });
    fireEvent.keyDown(document.body, { key: 'Enter' });
    await act(async () => replies[0].resolve({ markup: '<p>first</p>' }));
    expect(screen.getByText('Generating code...')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Stop' })).toBeTruthy();
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '<p>first</p>', score: null, current: false }]);
    await act(async () => replies[1].resolve({ markup: '<p>second</p>' }));
    expect(editorText()).toBe('<p>second</p>');
    expect(bridge.callsOf('add_result_version')[1]).toEqual({ filePath: SHOT, markup: '<p>second</p>', score: null });
  });
});

describe('Stop after coming back', () => {
  it('ends the generation on screen only: one left running in the background is kept as a version when it answers, not shown', async () => {
    await startMain({ '2024-01-02_03-04-05.png': '<p>shot</p>' });
    const replies = [bridge.deferred<unknown>(), bridge.deferred<unknown>()];
    let n = 0;
    bridge.handle('generate_markup', () => replies[n++].promise);
    bridge.handle('add_result_version', (args) => [version(2, args.current !== false), version(1, args.current === false)]);
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'b' });
    fireEvent.keyDown(document.body, { key: 'Enter' });
    await select(OTHER); // the first goes on in the background
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'b' });
    fireEvent.keyDown(document.body, { key: 'Enter' });
    const [first, second] = bridge.callsOf('generate_markup').map((call) => call.generationId);
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(bridge.callsOf('stop_generation').map((call) => call.generationId)).toEqual([second]);
    await act(async () => replies[1].reject('Stopped'));
    await act(async () => replies[0].resolve({ markup: '<p>first</p>' }));
    expect(generateButton()).toBeTruthy(); // stopped: back at the screenshot, nothing popped in
    expect(editorText()).toBeNull();
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '<p>first</p>', score: null, current: false }]);
    expect(first).not.toBe(second);
  });
});

describe('versions', () => {
  const labels = () => [...document.querySelectorAll('.results-versions button')].map((b) => b.textContent);

  it("are listed for the screenshot in view although another screenshot's answer was kept meanwhile", async () => {
    await startMain({ '2024-01-01_00-00-00.png': '<p>other</p>' });
    const reply = bridge.deferred<unknown>();
    bridge.handle('generate_markup', () => reply.promise);
    await select(SHOT);
    fireEvent.keyDown(document.body, { key: 'Enter' });
    const listing = bridge.deferred<unknown>();
    bridge.handle('list_result_versions', () => listing.promise);
    await select(OTHER);
    await act(async () => reply.resolve({ markup: '<p>shot</p>' })); // kept with SHOT
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '<p>shot</p>', score: null }]);
    await act(async () => listing.resolve([version(1, true)]));
    expect(labels()).toEqual(['Version 1 (current)']);
    expect(editorText()).toBe('<p>other</p>');
  });

  it('a restored version is shown even when a listing was asked for while it was restored', async () => {
    await startMain({ '2024-01-02_03-04-05.png': '<p>two</p>' });
    bridge.handle('list_result_versions', () => [version(2, true), version(1, false)]);
    const restored = bridge.deferred<unknown>();
    bridge.handle('restore_result_version', () => restored.promise);
    const scoring = bridge.deferred<unknown>();
    bridge.handle('score_markup', () => scoring.promise);
    await select(SHOT);
    await waitFor(() => expect(labels()).toEqual(['Version 2 (current)', 'Version 1']));
    fireEvent.click(screen.getByRole('button', { name: 'Version 1' }));
    const listed = bridge.callsOf('list_result_versions').length;
    // The score of the text on screen arrives while the version is restored, and the list is asked for again.
    await act(async () => scoring.resolve(SCORED));
    expect(bridge.callsOf('list_result_versions').length).toBeGreaterThan(listed);
    await act(async () => restored.resolve({ markup: '<p>one</p>', versions: [version(2, false), version(1, true)] }));
    expect(editorText()).toBe('<p>one</p>');
  });
});

