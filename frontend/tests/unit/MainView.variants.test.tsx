// Variants in the main view: which model each asks, what a failed one's tab says, Stop before any is asked.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BackendError } from '../../src/backendError';
import { MainView } from '../../src/views/MainView';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

const DIR = '/home/u/.local/share/io.notewick.Notewick/screenshots/';
const SHOT = DIR + '2024-01-02_03-04-05.png';
const OTHER = DIR + '2024-01-01_00-00-00.png';
const STORED = { baseUrl: 'http://127.0.0.1:11434/v1', model: 'qwen2.5vl', variantModels: ['llava'], imageSize: 2048, fromEnvironment: { baseUrl: false, model: false }, notice: null };

async function startVariants(count: number) {
  bridge.handle('load_api_key', () => '');
  bridge.handle('get_screenshot_files', () => [SHOT, OTHER]);
  bridge.handle('load_service_settings', () => STORED);
  bridge.handle('get_result_files', () => []);
  bridge.handle('load_result', () => null);
  render(<MainView />);
  await waitFor(() => expect(bridge.callsOf('load_service_settings')).toHaveLength(1));
  await act(async () => {});
  fireEvent.click(screen.getByAltText(SHOT.slice(DIR.length)));
  fireEvent.change(document.getElementById('variants-now')!, { target: { value: String(count) } });
}

const tabs = () => screen.queryAllByRole('tab').map((tab) => tab.textContent);
const generate = () => fireEvent.click(screen.getByRole('button', { name: 'Generate code from screenshot [↩]' }));

beforeEach(() => bridge.reset());
afterEach(() => vi.restoreAllMocks());

describe('variants', () => {
  it('ask the saved models in turn, each tab naming its own; a failed tab says what to do about its model, a partial one why, each its tokens', async () => {
    await startVariants(3);
    // The panel's model field holds an edit never saved: the variants ask what is saved.
    const replies = new Map<number, ReturnType<typeof bridge.deferred<unknown>>>();
    bridge.handle('generate_markup', (args) => {
      const reply = bridge.deferred<unknown>();
      replies.set(Number(args.variant), reply);
      return reply.promise;
    });
    bridge.handle('score_markup', () => ({ score: 50, render: '', heatmap: '', differences: [] }));
    generate();
    await waitFor(() => expect(bridge.callsOf('generate_markup')).toHaveLength(3));
    expect(bridge.callsOf('generate_markup').map((args) => [args.variant, args.model])).toEqual([
      [1, 'qwen2.5vl'],
      [2, 'llava'],
      [3, 'qwen2.5vl'],
    ]);
    expect(tabs()).toEqual(['Variant 1 · qwen2.5vl · writing', 'Variant 2 · llava · writing', 'Variant 3 · qwen2.5vl · writing']);
    await act(async () => {
      replies.get(2)!.reject(new BackendError('not_found', 'HTTP status client error (404 Not Found): model "llava" not found'));
      replies.get(1)!.resolve({ markup: '<p>1</p>', usage: { prompt_tokens: 1100, completion_tokens: 2345 } });
      replies.get(3)!.resolve({ markup: '<p>3</p>', notice: { kind: 'cut', message: 'The answer reached the output cap of 16384 tokens (see the settings): the page is what came before it.' } });
    });
    await waitFor(() => expect(tabs().filter((tab) => /failed$/.test(tab ?? ''))).toHaveLength(1));
    fireEvent.click(screen.getByRole('tab', { name: /Variant 2/ }));
    expect(screen.getByRole('alert').textContent).toContain('does not know the model "llava"');
    // A variant that is only part of its answer says so on its tab.
    fireEvent.click(screen.getByRole('tab', { name: /Variant 3/ }));
    expect(document.querySelector('.variant-notice')?.textContent).toContain('reached the output cap of 16384 tokens');
    // A variant's tokens are on its tab, and count in the screenshot's sum once one is kept.
    fireEvent.click(screen.getByRole('tab', { name: /Variant 1/ }));
    expect(document.querySelector('.variant-tokens')?.textContent).toBe('1,100 prompt + 2,345 completion tokens');
    fireEvent.click(screen.getByRole('button', { name: 'Keep variant 1' }));
    await waitFor(() => expect(document.querySelector('.token-usage')?.textContent).toContain('Variant 1 (qwen2.5vl): 1,100 prompt + 2,345 completion'));
  });

  it('a screenshot put away while the models are read has no variant asked', async () => {
    await startVariants(2);
    const stored = bridge.deferred<unknown>();
    bridge.handle('load_service_settings', () => stored.promise);
    bridge.handle('generate_markup', () => new Promise(() => undefined));
    generate();
    await waitFor(() => expect(bridge.callsOf('load_service_settings')).toHaveLength(2));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await act(async () => stored.resolve(STORED));
    expect(bridge.callsOf('generate_markup')).toHaveLength(0);
    expect(tabs()).toEqual([]);
  });

  it('stay with their screenshot while another is in view: they go on, Stop there leaves them, and their tabs come back with it', async () => {
    await startVariants(2);
    const replies = new Map<number, ReturnType<typeof bridge.deferred<unknown>>>();
    bridge.handle('generate_markup', (args) => {
      const reply = bridge.deferred<unknown>();
      replies.set(Number(args.variant ?? 0), reply);
      return reply.promise;
    });
    bridge.handle('score_markup', () => ({ score: 70, render: '', heatmap: '', differences: [] }));
    bridge.handle('stop_generation', () => null);
    generate();
    await waitFor(() => expect(bridge.callsOf('generate_markup')).toHaveLength(2));
    fireEvent.click(screen.getByAltText(OTHER.slice(DIR.length)));
    expect(tabs()).toEqual([]);
    // Variants asked for this one wait for the others, and say so.
    fireEvent.change(document.getElementById('variants-now')!, { target: { value: '2' } });
    generate();
    expect(bridge.callsOf('generate_markup')).toHaveLength(2);
    expect(document.querySelector('.notice')?.textContent).toContain('The variants of another screenshot are still being written');
    // One answer for this screenshot, stopped: the other screenshot's variants are not.
    fireEvent.change(document.getElementById('variants-now')!, { target: { value: '1' } });
    generate();
    await waitFor(() => expect(bridge.callsOf('generate_markup')).toHaveLength(3));
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(bridge.callsOf('stop_generation').map((args) => args.generationId)).toEqual([bridge.callsOf('generate_markup')[2].generationId]);
    await act(async () => {
      replies.get(1)!.resolve({ markup: '<p>1</p>' });
      replies.get(2)!.resolve({ markup: '<p>2</p>' });
    });
    fireEvent.click(screen.getByAltText(SHOT.slice(DIR.length)));
    await waitFor(() => expect(tabs()).toEqual(['Variant 1 · qwen2.5vl · 70% ★ best', 'Variant 2 · llava · 70%']));
  });

  it('Escape stops the variants still running, as the Stop button does; their tabs say so', async () => {
    await startVariants(2);
    const replies = new Map<unknown, ReturnType<typeof bridge.deferred<unknown>>>();
    bridge.handle('generate_markup', (args) => {
      const reply = bridge.deferred<unknown>();
      replies.set(args.generationId, reply);
      return reply.promise;
    });
    bridge.handle('stop_generation', (args) => {
      replies.get(args.generationId)?.reject(new BackendError('stopped', 'Stopped'));
      return null;
    });
    generate();
    await waitFor(() => expect(bridge.callsOf('generate_markup')).toHaveLength(2));
    await act(async () => fireEvent.keyDown(document.body, { key: 'Escape' }));
    expect(bridge.callsOf('stop_generation').map((args) => args.generationId)).toEqual(bridge.callsOf('generate_markup').map((args) => args.generationId));
    await waitFor(() => expect(tabs()).toEqual(['Variant 1 · qwen2.5vl · stopped', 'Variant 2 · llava · stopped']));
  });
});
