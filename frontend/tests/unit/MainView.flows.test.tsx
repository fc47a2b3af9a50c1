// Generation streaming, Stop, failure notices, service settings and saved results of the main view.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BackendError, type ErrorKind } from '../../src/backendError';
import { MainView } from '../../src/views/MainView';
import * as bridge from './fakeBridge';
import { EDITOR_MARKUP_LIMIT } from '../../src/largeMarkup';
import { MODEL_LIST_DELAY_MS } from '../../src/hooks/useModelList';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

const DIR = '/home/u/.local/share/io.notewick.Notewick/screenshots/';
const SHOT = DIR + '2024-01-02_03-04-05.png';
const OTHER = DIR + '2024-01-01_00-00-00.png';

interface Start {
  key?: string;
  service?: Record<string, unknown>;
  results?: Record<string, string>;
}

async function startMain({ key = 'sk-test', service = {}, results = {} }: Start = {}) {
  bridge.handle('load_api_key', () => key);
  bridge.handle('get_screenshot_files', () => [SHOT, OTHER]);
  bridge.handle('load_service_settings', () => ({
    baseUrl: 'https://api.openai.com/v1',
    model: 'gpt-4o',
    imageSize: 2048,
    fromEnvironment: { baseUrl: false, model: false },
    notice: null,
    ...service,
  }));
  bridge.handle('get_result_files', () => Object.keys(results));
  bridge.handle('load_result', (args) => results[String(args.filePath).slice(DIR.length)] ?? null);
  const view = render(<MainView />);
  await waitFor(() => expect(bridge.callsOf('load_service_settings')).toHaveLength(1));
  await act(async () => {});
  return view;
}

const editorText = () => document.querySelector('.cm-content')?.textContent;
// The markup last handed to the native preview.
const previewDoc = () => String(bridge.callsOf('load_preview').at(-1)?.markup ?? '');
const notice = () => document.querySelector('.notice')?.textContent ?? null;
const noticeElement = () => document.querySelector('.notice');
const select = (path: string) => fireEvent.click(screen.getByAltText(path.slice(DIR.length)));

/** Starts a generation for SHOT from the preview panel; returns its id and the pending reply. */
async function startGeneration() {
  const reply = bridge.deferred<unknown>();
  bridge.handle('generate_markup', () => reply.promise);
  fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
  fireEvent.click(screen.getByRole('button', { name: 'Save' }));
  select(SHOT);
  fireEvent.click(screen.getByRole('button', { name: 'Generate code from screenshot [↩]' }));
  const id = String(bridge.callsOf('generate_markup').at(-1)!.generationId);
  return { id, reply };
}

beforeEach(() => bridge.reset());
afterEach(() => vi.useRealTimers());

describe('streaming', () => {
  it('shows the markup as it arrives, with progress; pieces of other generations are ignored', async () => {
    await startMain();
    const { id, reply } = await startGeneration();
    const pieces = ['```json\n{"markup": "<p cla', 'ss=\\"a\\">caf\\u00', 'e9', '</p>", "short_'];
    for (const text of pieces) await act(async () => bridge.emit('generation_delta', { generationId: id, text }));
    await act(async () => bridge.emit('generation_delta', { generationId: 'other', text: 'XX' }));
    await waitFor(() => expect(editorText()).toBe('<p class="a">café</p>'));
    expect(screen.getByText('Generating code...')).toBeTruthy();
    expect(screen.getByText(/characters received/).textContent).toMatch(new RegExp(`, ${pieces.join('').length} characters`));

    await act(async () => reply.resolve({ markup: '<p class="a">café</p>', short_description: 'd' }));
    expect(screen.queryByText('Generating code...')).toBeNull();
    expect(previewDoc()).toContain('<p class="a">café</p>');
  });

  it('re-renders the preview about once a second, not per piece', async () => {
    await startMain();
    const { id } = await startGeneration();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    // Sampled after every piece: without throttling each sample would be a new document.
    const frames = new Set<string>();
    const record = () => frames.add(previewDoc());
    act(() => bridge.emit('generation_delta', { generationId: id, text: '{"markup": "' }));
    for (let i = 0; i < 30; i += 1) {
      act(() => {
        bridge.emit('generation_delta', { generationId: id, text: `<i>${i}</i>` });
        vi.advanceTimersByTime(100);
      });
      record();
    }
    act(() => vi.advanceTimersByTime(1100));
    record();
    expect(editorText()).toContain('<i>29</i>');
    expect(previewDoc()).toContain('<i>29</i>'); // the newest text shows once the interval ends
    // 30 pieces over three seconds: each document is a reload with the runtime's memory, so a few
    // of them (about one a second), where per piece would give thirty.
    expect(frames.size).toBeLessThanOrEqual(5);
    expect(frames.size).toBeGreaterThanOrEqual(2);
  }, 20_000);
});

describe('Stop', () => {
  type Reply = ReturnType<typeof bridge.deferred<unknown>>;
  it.each([
    ['the Stop button', () => fireEvent.click(screen.getByRole('button', { name: 'Stop' })), (r: Reply) => r.reject('Stopped')],
    // A reply that was already on its way when the user stopped is not wanted either.
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' }), (r: Reply) => r.resolve({ markup: '<b>late</b>' })],
  ])('%s ends the generation and returns to the preview with "Stopped"', async (_name, stopIt, settle) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await startMain();
    const { id, reply } = await startGeneration();
    await act(async () => bridge.emit('generation_delta', { generationId: id, text: '{"markup": "<b>half' }));
    act(stopIt);
    expect(bridge.callsOf('stop_generation')).toEqual([{ generationId: id }]);
    expect(screen.getByRole('button', { name: 'Generate code from screenshot [↩]' })).toBeTruthy();
    expect(notice()).toContain('Stopped');
    await act(async () => settle(reply));
    await act(async () => bridge.emit('generation_delta', { generationId: id, text: 'late' }));
    expect(notice()).toBe('StoppedDismiss'); // not reported a second time
    expect(errors).not.toHaveBeenCalled();
    expect(bridge.callsOf('store_result')).toHaveLength(0);
    expect(bridge.callsOf('add_result_version')).toHaveLength(0);
  });
});

describe('failure notices', () => {
  const STREAMED = 'Failed to send request to OpenAI. Error: the chat-completion service reported an error: ';
  it.each<[ErrorKind, string, string, string]>([
    ['auth', 'HTTP status client error (401 Unauthorized) for url (x): Incorrect API key', 'Check the API key in the settings.', 'Open settings'],
    // A refusal inside an event stream that began with 200 is told and offered the same.
    ['auth', STREAMED + 'Incorrect API key provided', 'Check the API key in the settings.', 'Open settings'],
    ['not_found', 'HTTP status client error (404 Not Found) for url (x)', 'OpenAI does not know the model "llava:13b".', 'Choose a model'],
    ['not_found', STREAMED + 'The model `llava:13b` does not exist', 'OpenAI does not know the model "llava:13b".', 'Choose a model'],
    ['network', "Failed to send request to OpenAI. Error: Couldn't connect to server", 'Check the service address in the settings.', 'Open settings'],
  ])('%s: %s is shown on the preview panel with what to do', async (kind, error, advice, action) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await startMain({ service: { model: 'llava:13b' } });
    const { reply } = await startGeneration();
    await act(async () => reply.reject(new BackendError(kind, error)));
    expect(screen.getByRole('button', { name: 'Generate code from screenshot [↩]' })).toBeTruthy();
    expect(notice()).toContain(error);
    expect(notice()).toContain(advice);
    fireEvent.click(screen.getByRole('button', { name: action }));
    expect(screen.getByLabelText('Model')).toBeTruthy();
    expect(notice()).toContain(error); // stays until dismissed
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(notice()).toBeNull();
  });

  it('a notice is cleared by the next generation; a failed key store and a damaged settings file are shown', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await startMain({ service: { notice: 'The settings file was damaged; it was kept as settings.json.bad and the defaults are used.' } });
    expect(notice()).toContain('settings.json.bad');
    const { reply } = await startGeneration();
    expect(notice()).toBeNull();
    await act(async () => reply.reject('Failed to parse response from OpenAI'));
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    bridge.handle('store_api_key', () => Promise.reject('Secret service unavailable'));
    await act(async () => fireEvent.change(screen.getByLabelText('OpenAI API Key'), { target: { value: 'sk-2' } }));
    await waitFor(() => expect(notice()).toContain('The API key could not be stored: Secret service unavailable'));
  });
});

describe('service settings', () => {
  const save = () => screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
  const address = () => screen.getByLabelText('Service address');

  it('a loopback address needs no key; plain http elsewhere is refused with a reason', async () => {
    await startMain({ key: '' });
    expect(save().disabled).toBe(true);
    fireEvent.change(address(), { target: { value: 'http://localhost:11434/v1' } });
    expect(save().disabled).toBe(false);
    fireEvent.change(address(), { target: { value: 'http://192.168.1.5:8080/v1' } });
    expect(save().disabled).toBe(true);
    expect(screen.getByText(/Plain http is allowed only for this machine/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('OpenAI API Key'), { target: { value: 'sk-1' } });
    expect(save().disabled).toBe(true); // a key does not make a bad address good
  });

  it('starts on the results panel for a loopback address without a key', async () => {
    await startMain({ key: '', service: { baseUrl: 'http://127.0.0.1:1234/v1' } });
    expect(screen.getByText('Generated code')).toBeTruthy();
  });

  it('Save stores address, model, models for variants, image size and output limit, but no value that came from the environment', async () => {
    await startMain({ service: { baseUrl: 'http://127.0.0.1:8000/v1', fromEnvironment: { baseUrl: true, model: false } } });
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect((address() as HTMLInputElement).readOnly).toBe(true);
    fireEvent.change(screen.getByLabelText('Model'), { target: { value: 'qwen2.5-vl' } });
    fireEvent.change(screen.getByLabelText('Image size'), { target: { value: '512' } });
    // A limit past what the back end accepts is brought to its bound, so that Save does not fail.
    fireEvent.change(screen.getByLabelText('Output limit'), { target: { value: '40000' } });
    // Models for variants: typed with spaces around, and a row left empty, which Save drops.
    fireEvent.click(screen.getByRole('button', { name: 'Add a model' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add a model' }));
    fireEvent.change(screen.getByLabelText('Model for variant 3'), { target: { value: ' gemma3 ' } });
    fireEvent.click(save());
    expect(bridge.callsOf('store_service_settings')).toEqual([
      { settings: { model: 'qwen2.5-vl', variantModels: ['gemma3'], imageSize: 512, maxOutputTokens: 32768 } },
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect((screen.getByLabelText('Model for variant 2') as HTMLInputElement).value).toBe('gemma3');
    expect(screen.queryByLabelText('Model for variant 3')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    bridge.handle('generate_markup', () => new Promise(() => undefined));
    select(SHOT);
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(bridge.callsOf('generate_markup')[0].imageSize).toBe(512);
  });

  it('a failed settings store is shown', async () => {
    await startMain();
    bridge.handle('store_service_settings', () => Promise.reject('Unable to write settings.json: No space left on device'));
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    await act(async () => fireEvent.click(save()));
    expect(notice()).toContain('The settings could not be saved: Unable to write settings.json: No space left on device');
  });

  it('offers the service models once the settings could be used, and again once address edits pause', async () => {
    await startMain({ key: '' });
    bridge.handle('list_models', (args) => {
      if (String(args.baseUrl).includes('11434')) return ['llava:7b', 'qwen2.5-vl:7b'];
      throw "Failed to send request to OpenAI. Error: Couldn't connect to server";
    });
    // A remote service without a key is not asked.
    await new Promise((resolve) => setTimeout(resolve, MODEL_LIST_DELAY_MS + 300));
    expect(bridge.callsOf('list_models')).toEqual([]);
    for (const value of ['http://localhost', 'http://localhost:11434', 'http://localhost:11434/v1'])
      fireEvent.change(address(), { target: { value } });
    const toggle = screen.getByRole('button', { name: "Show the service's models" });
    await waitFor(() => expect(toggle.hasAttribute('disabled')).toBe(false), { timeout: 2000 });
    fireEvent.click(toggle);
    expect(within(screen.getByRole('listbox')).getAllByRole('option').map((option) => option.textContent)).toEqual(['llava:7b', 'qwen2.5-vl:7b']);
    expect(bridge.callsOf('list_models')).toEqual([{ baseUrl: 'http://localhost:11434/v1', apiKey: '' }]);
    const model = screen.getByRole('combobox', { name: 'Model' }) as HTMLInputElement;
    fireEvent.change(model, { target: { value: 'any-name-at-all' } });
    expect(model.value).toBe('any-name-at-all');

    fireEvent.change(address(), { target: { value: 'https://api.openai.com/v1' } });
    fireEvent.change(screen.getByLabelText('OpenAI API Key'), { target: { value: 'sk-test' } });
    await waitFor(() => expect(screen.getByText(/The model list of OpenAI could not be fetched: .*Couldn't connect/)).toBeTruthy(), { timeout: 2000 });
    expect(bridge.callsOf('list_models').at(-1)).toEqual({ baseUrl: 'https://api.openai.com/v1', apiKey: 'sk-test' });
  });
});

describe('saved results', () => {
  it('a finished generation is saved as a new version and marked; edits are saved once typing pauses', async () => {
    const { EditorView } = await import('@codemirror/view');
    await startMain();
    const { reply } = await startGeneration();
    bridge.handle('get_result_files', () => ['2024-01-02_03-04-05.png']);
    await act(async () => reply.resolve({ markup: '<p>one</p>' }));
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '<p>one</p>', score: null }]);
    expect(bridge.callsOf('store_result')).toEqual([]);
    await waitFor(() => expect(document.querySelectorAll('.has-result')).toHaveLength(1));
    expect(document.querySelector('.has-result img')?.getAttribute('alt')).toBe('2024-01-02_03-04-05.png');

    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const editor = EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!;
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    for (const text of ['!', '!', '!']) {
      act(() => editor.dispatch({ changes: { from: 3, insert: text }, userEvent: 'input.type' }));
      act(() => vi.advanceTimersByTime(200));
    }
    expect(bridge.callsOf('add_result_version')).toHaveLength(1);
    act(() => vi.advanceTimersByTime(500));
    // The first pause of an editing stretch keeps the edit as a version of its own: the answer
    // stays as it was kept.
    await act(async () => {});
    expect(bridge.callsOf('add_result_version')).toEqual([
      { filePath: SHOT, markup: '<p>one</p>', score: null },
      { filePath: SHOT, markup: '<p>!!!one</p>', score: null, edited: true },
    ]);
    // Later pauses of the same stretch update that version.
    act(() => editor.dispatch({ changes: { from: 3, insert: '?' }, userEvent: 'input.type' }));
    act(() => vi.advanceTimersByTime(500));
    await act(async () => {});
    expect(bridge.callsOf('store_result')).toEqual([{ filePath: SHOT, markup: '<p>?!!!one</p>' }]);
    expect(bridge.callsOf('add_result_version')).toHaveLength(2);
  });

  it("Export names the page and its file by the answer's short description, kept with its version", async () => {
    await startMain();
    const kept: Record<string, unknown>[] = [];
    bridge.handle('add_result_version', (args) => {
      kept.push(args);
      // As the back end lists them: newest first, each with its description when it had one.
      return kept
        .map((v, i) => ({ id: i + 1, score: null, savedAt: '', stack: 'html-tailwind', current: i === kept.length - 1, edited: !!v.edited, ...(v.description ? { description: v.description } : {}) }))
        .reverse();
    });
    const { reply } = await startGeneration();
    await act(async () => reply.resolve({ markup: '<form>in</form>', short_description: '  Sign-in form: e-mail / password  ' }));
    expect(bridge.callsOf('add_result_version')).toEqual([
      { filePath: SHOT, markup: '<form>in</form>', score: null, description: 'Sign-in form: e-mail / password' },
    ]);
    bridge.handle('export_result', () => '/home/u/Documents/x.html');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Export...' })));
    expect(bridge.callsOf('export_result')).toEqual([
      { markup: '<form>in</form>', suggestedName: 'Sign-in form e-mail password.html', title: 'Sign-in form: e-mail / password', filePath: SHOT },
    ]);
  });

  it('choosing a screenshot with a result opens it; Copy and Export take its markup', async () => {
    await startMain({ results: { '2024-01-01_00-00-00.png': '<h1 class="x">kept</h1>' } });
    fireEvent.keyDown(document.body, { key: 'b' });
    await act(async () => select(OTHER));
    expect(bridge.callsOf('load_result')).toEqual([{ filePath: OTHER }]);
    expect(editorText()).toBe('<h1 class="x">kept</h1>');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy' })));
    expect(bridge.callsOf('copy_text')).toEqual([{ text: '<h1 class="x">kept</h1>' }]);
    // A thing done is told as done, not as an alarm.
    expect(notice()).toContain('Copied');
    expect(noticeElement()?.getAttribute('role')).toBe('status');
    expect(noticeElement()?.className).toContain('notice-success');
    bridge.handle('export_result', () => '/home/u/2024-01-01_00-00-00.html');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Export...' })));
    expect(bridge.callsOf('export_result')).toEqual([{ markup: '<h1 class="x">kept</h1>', suggestedName: '2024-01-01_00-00-00.html', filePath: OTHER }]);
    expect(notice()).toContain('/home/u/2024-01-01_00-00-00.html');
    expect(noticeElement()?.className).toContain('notice-success');

    fireEvent.keyDown(document.body, { key: 'b' }); // the preview panel stays reachable
    expect(screen.getByRole('button', { name: 'Generate code from screenshot [↩]' })).toBeTruthy();
    await act(async () => select(SHOT)); // no result: the preview panel, nothing loaded
    expect(bridge.callsOf('load_result')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Generate code from screenshot [↩]' })).toBeTruthy();
  });
});

describe('a markup too large to edit', () => {
  // Lines of ten characters, so the cut falls on a known place.
  const huge = '<p>xx</p>\n'.repeat(EDITOR_MARKUP_LIMIT / 10 + 1000);
  const editorState = async () => {
    const { EditorView } = await import('@codemirror/view');
    return EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!.state;
  };
  const cutShown = () => screen.queryByText(/too large to edit here/)?.textContent ?? null;

  it('restored from a result: the editor holds its first part, read-only, the preview a notice; Copy takes it all', async () => {
    await startMain({ results: { '2024-01-01_00-00-00.png': huge } });
    fireEvent.keyDown(document.body, { key: 'b' });
    await act(async () => select(OTHER));
    const state = await editorState();
    expect(state.doc.length).toBe(EDITOR_MARKUP_LIMIT);
    expect(state.doc.sliceString(0, 20)).toBe(huge.slice(0, 20));
    expect(state.readOnly).toBe(true);
    expect(cutShown()).toBe(
      'This markup is too large to edit here (2.0 MB): the editor shows its first 2.0 MB, read-only. Copy and Export take all of it.',
    );
    expect(screen.getByRole('region', { name: 'Preview' }).textContent).toMatch(/too large to preview/);
    expect(bridge.callsOf('load_preview').some((args) => String(args.markup).length > EDITOR_MARKUP_LIMIT)).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect(bridge.callsOf('copy_text')).toEqual([{ text: huge }]);
  }, 30_000);
});

describe('fidelity score and compare view', () => {
  const SCORED = { score: 86.6, render: 'data:image/png;base64,UkVOREVS', diff: 'data:image/png;base64,RElGRg==', width: 640, height: 400 };
  const score = () => screen.queryByRole('status')?.textContent ?? null;

  it('scores the finished answer at once, not the stream, and shows both pictures to compare', async () => {
    await startMain();
    const scored = bridge.deferred<unknown>();
    bridge.handle('score_markup', () => scored.promise);
    const { id, reply } = await startGeneration();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await act(async () => bridge.emit('generation_delta', { generationId: id, text: '{"markup": "<p>par' }));
    act(() => vi.advanceTimersByTime(2000));
    expect(bridge.callsOf('score_markup')).toHaveLength(0);
    expect(score()).toBeNull();

    await act(async () => reply.resolve({ markup: '<p>done</p>' }));
    expect(score()).toBe('Scoring...');
    // No wait after the last piece: only typing is waited out.
    expect(bridge.callsOf('score_markup')).toEqual([{ filePath: SHOT, markup: '<p>done</p>' }]);
    await act(async () => scored.resolve(SCORED));
    expect(score()).toBe('Match 87%');

    fireEvent.click(screen.getByRole('button', { name: 'Overlay' }));
    const render = screen.getByAltText('Rendered page') as HTMLImageElement;
    expect(render.src).toBe(SCORED.render);
    expect(render.style.opacity).toBe('0.5');
    expect((screen.getByAltText('Screenshot') as HTMLImageElement).src).toContain(encodeURIComponent(SHOT));
    fireEvent.change(screen.getByRole('slider', { name: 'Rendered page opacity' }), { target: { value: '20' } });
    expect(render.style.opacity).toBe('0.2');
    fireEvent.click(screen.getByRole('button', { name: 'Differences' }));
    expect((screen.getByAltText('Difference map') as HTMLImageElement).src).toBe(SCORED.diff);
    fireEvent.click(screen.getByRole('button', { name: 'Side by side' }));
    expect(screen.getAllByRole('img', { name: /Screenshot|Rendered page/ })).toHaveLength(2);
  });

  it('tells the back end while the results are open, so that its renderer stays ready for the next score', async () => {
    await startMain();
    const said = () => bridge.callsOf('set_results_open').map((args) => args.open);
    expect(said()).toEqual([]);
    await startGeneration();
    expect(said()).toEqual([true]);
    fireEvent.keyDown(document.body, { key: 'b' });
    expect(said()).toEqual([true, false]);
  });

  it('shows the four parts from "Match N%" and outlines a chosen difference where it is in each picture', async () => {
    await startMain();
    const DETAILED = {
      ...SCORED,
      parts: { layout: 91.4, text: 100, colour: 88.6, visual: 97 },
      differences: [
        { text: "Missing text: 'Forgot password?'", box: { x: 300, y: 240, w: 120, h: 16 } },
        {
          text: "Colour of the button 'Sign in': #2563eb / #16a34a",
          box: { x: 20, y: 300, w: 340, h: 40 },
          renderBox: { x: 20, y: 310, w: 340, h: 40 },
        },
      ],
    };
    bridge.handle('score_markup', () => DETAILED);
    const { reply } = await startGeneration();
    await act(async () => reply.resolve({ markup: '<p>done</p>' }));
    const match = await screen.findByRole('button', { name: 'Match 87%' }, { timeout: 3000 });
    expect(match.getAttribute('title')).toBe('Layout 91% · Text 100% · Colour 89% · Picture 97%');
    fireEvent.click(match);
    expect(score()).toBe('Match 87%Layout 91% · Text 100% · Colour 89% · Picture 97%');

    const outlines = () =>
      [...document.querySelectorAll<HTMLElement>('.compare-outline')].map((o) => [o.className, o.style.left, o.style.top, o.style.width]);
    const colour = screen.getByRole('button', { name: "Colour of the button 'Sign in': #2563eb / #16a34a" });
    fireEvent.click(colour);
    expect(colour.getAttribute('aria-pressed')).toBe('true');
    // Each outline stands 3 px outside its box.
    expect(outlines()).toEqual([['compare-outline', '17px', '297px', '346px']]);
    fireEvent.click(screen.getByRole('button', { name: 'Side by side' }));
    expect(outlines()).toEqual([
      ['compare-outline', '17px', '297px', '346px'],
      ['compare-outline compare-outline-render', '17px', '307px', '346px'],
    ]);
    fireEvent.click(screen.getByRole('button', { name: "Missing text: 'Forgot password?'" }));
    expect(outlines()).toEqual([['compare-outline', '297px', '237px', '126px']]);
    fireEvent.click(screen.getByRole('button', { name: "Missing text: 'Forgot password?'" }));
    expect(outlines()).toEqual([]);
  });

  it('edits are scored once typing pauses, one score at a time; a late reply for older markup is dropped; a failure says why', async () => {
    const { EditorView } = await import('@codemirror/view');
    await startMain();
    const replies: ReturnType<typeof bridge.deferred<unknown>>[] = [];
    bridge.handle('score_markup', () => {
      replies.push(bridge.deferred<unknown>());
      return replies.at(-1)!.promise;
    });
    const { reply } = await startGeneration();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await act(async () => reply.resolve({ markup: '<p>one</p>' }));
    act(() => vi.advanceTimersByTime(800));
    expect(bridge.callsOf('score_markup')).toHaveLength(1);

    const editor = EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!;
    for (const text of ['!', '!']) {
      act(() => editor.dispatch({ changes: { from: 3, insert: text }, userEvent: 'input.type' }));
      act(() => vi.advanceTimersByTime(300));
    }
    expect(bridge.callsOf('score_markup')).toHaveLength(1);
    act(() => vi.advanceTimersByTime(500));
    expect(bridge.callsOf('score_markup')).toHaveLength(1); // waits for the score still running

    await act(async () => replies[0].resolve({ ...SCORED, score: 12 })); // for '<p>one</p>': too late
    expect(score()).toBe('Scoring...');
    expect(bridge.callsOf('score_markup').at(-1)).toEqual({ filePath: SHOT, markup: '<p>!!one</p>' });
    expect(bridge.callsOf('score_markup')).toHaveLength(2);
    await act(async () => replies[1].reject('cannot render the markup: the page did not settle in time'));
    expect(score()).toBe('No score: cannot render the markup: the page did not settle in time');
  });
});

describe('Refine and versions', () => {
  const SCORED = { score: 91.2, render: 'data:image/png;base64,UkVOREVS', diff: 'data:image/png;base64,RElGRg==', width: 640, height: 400 };
  const version = (id: number, score: number | null, current: boolean) => ({ id, score, savedAt: '2024-01-02T03:04:05Z', current });
  const labels = () => [...document.querySelectorAll('.results-versions button')].map((b) => b.textContent);

  it('Refine sends the markup on screen; its answer is kept as a version only on Keep, and Discard puts the old one back', async () => {
    await startMain();
    let kept: unknown[] = [];
    bridge.handle('add_result_version', (args) => {
      kept = [version(2, (args.score as number | null) ?? null, true), version(1, 80, false)];
      return kept;
    });
    bridge.handle('list_result_versions', () => kept);
    const { reply } = await startGeneration();
    await act(async () => reply.resolve({ markup: '<p>one</p>' }));
    expect(bridge.callsOf('add_result_version')).toHaveLength(1);

    for (const [answer, choice] of [['<p>two</p>', 'Discard'], ['<p>three</p>', 'Keep']] as const) {
      const refined = bridge.deferred<unknown>();
      bridge.handle('generate_markup', () => refined.promise);
      bridge.handle('score_markup', () => SCORED);
      fireEvent.click(screen.getByRole('button', { name: 'Refine' }));
      expect(bridge.callsOf('generate_markup').at(-1)).toMatchObject({ filePath: SHOT, refineMarkup: '<p>one</p>' });
      expect(screen.getByText('Refining code...')).toBeTruthy();
      await act(async () => refined.resolve({ markup: answer }));
      expect(editorText()).toBe(answer);
      expect(bridge.callsOf('add_result_version')).toHaveLength(1); // nothing kept yet
      await waitFor(() => expect(screen.queryByRole('status')?.textContent).toBe('Match 91%'), { timeout: 3000 });
      fireEvent.click(screen.getByRole('button', { name: choice }));
    }
    // Discarded: '<p>one</p>' came back and was refined again; kept: '<p>three</p>' with its score.
    expect(bridge.callsOf('add_result_version')).toEqual([
      { filePath: SHOT, markup: '<p>one</p>', score: null },
      { filePath: SHOT, markup: '<p>three</p>', score: 91.2 },
    ]);
    expect(bridge.callsOf('store_result')).toHaveLength(0);
    await waitFor(() => expect(labels()).toEqual(['Version 2 \u00b7 91% (current)', 'Version 1 \u00b7 80%']));
  }, 30000); // two real score delays

  it('an earlier version is restored after the edit being typed is saved (as a version of its own), and the list follows', async () => {
    const { EditorView } = await import('@codemirror/view');
    await startMain({ results: { '2024-01-02_03-04-05.png': '<p>two</p>' } });
    bridge.handle('list_result_versions', () => [version(2, 70, true), version(1, null, false)]);
    const saved = bridge.deferred<unknown>();
    bridge.handle('add_result_version', () => saved.promise);
    bridge.handle('restore_result_version', () => ({ markup: '<p>one</p>', versions: [version(2, 70, false), version(1, null, true)] }));
    await act(async () => select(SHOT));
    await waitFor(() => expect(labels()).toEqual(['Version 2 \u00b7 70% (current)', 'Version 1']));

    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const editor = EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!;
    act(() => editor.dispatch({ changes: { from: 0, insert: '!' }, userEvent: 'input.type' }));
    fireEvent.click(screen.getByRole('button', { name: 'Version 1' }));
    await act(async () => {});
    expect(bridge.callsOf('add_result_version')).toEqual([{ filePath: SHOT, markup: '!<p>two</p>', score: null, edited: true }]);
    expect(bridge.callsOf('restore_result_version')).toHaveLength(0); // waits for the save
    await act(async () => saved.resolve([version(3, null, true), version(2, 70, false), version(1, null, false)]));
    expect(bridge.callsOf('restore_result_version')).toEqual([{ filePath: SHOT, id: 1 }]);
    expect(editorText()).toBe('<p>one</p>');
    expect(labels()).toEqual(['Version 2 \u00b7 70%', 'Version 1 (current)']);
  });
});
