// Output stacks in the main view: the stack chosen beside Generate goes with the request and its
// answer's version, the preview and the score name it, and "Convert to..." sends the code on screen
// with both stacks and keeps the answer as a version of the new stack.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MainView } from '../../src/views/MainView';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

const DIR = '/home/u/.local/share/io.notewick.Notewick/screenshots/';
const SHOT = DIR + '2024-01-02_03-04-05.png';
const STACKS = [
  { id: 'html-tailwind', label: 'HTML + Tailwind', fileSuffix: '.html', editorLanguage: 'html' },
  { id: 'vue-tailwind', label: 'Vue + Tailwind', fileSuffix: '.vue', editorLanguage: 'vue', component: true },
  { id: 'react-tailwind', label: 'React + Tailwind', fileSuffix: '.jsx', editorLanguage: 'jsx', component: true },
];
const VUE = '<template><p class="text-red-500">x</p></template>';
const REACT = 'export default () => <p className="text-red-500">x</p>;';

async function startMain() {
  bridge.handle('load_api_key', () => 'sk-test');
  bridge.handle('get_screenshot_files', () => [SHOT]);
  bridge.handle('load_service_settings', () => ({
    baseUrl: 'https://api.openai.com/v1',
    model: 'gpt-4o',
    imageSize: 2048,
    fromEnvironment: { baseUrl: false, model: false },
    notice: null,
  }));
  bridge.handle('get_result_files', () => []);
  bridge.handle('load_result', () => null);
  bridge.handle('list_stacks', () => STACKS);
  bridge.handle('add_result_version', (args) => [{ id: 1, score: null, savedAt: '', stack: args.stack ?? 'html-tailwind', current: true }]);
  render(<MainView />);
  await waitFor(() => expect(bridge.callsOf('list_stacks')).toHaveLength(1));
  await act(async () => {});
}

beforeEach(() => {
  bridge.reset();
  window.localStorage.clear();
});

describe('output stacks', () => {
  it('asks in the chosen stack, keeps it with the version, previews and scores in it, and converts by text', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await startMain();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    fireEvent.click(screen.getByAltText(SHOT.slice(DIR.length)));
    fireEvent.change(screen.getByRole('combobox', { name: 'Output stack' }), { target: { value: 'vue-tailwind' } });
    const answer = bridge.deferred<unknown>();
    bridge.handle('generate_markup', () => answer.promise);
    fireEvent.click(screen.getByRole('button', { name: 'Generate code from screenshot [↩]' }));
    expect(bridge.callsOf('generate_markup').at(-1)).toMatchObject({ stack: 'vue-tailwind' });
    // Half a component never compiles: the preview waits for the whole answer.
    const id = String(bridge.callsOf('generate_markup').at(-1)!.generationId);
    await act(async () => bridge.emit('generation_delta', { generationId: id, text: '```vue\n<template><p class="text-red' }));
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(bridge.callsOf('load_preview').filter((call) => String(call.markup).includes('template'))).toEqual([]);
    await act(async () => answer.resolve({ markup: VUE, short_description: 'd' }));

    await waitFor(() => expect(bridge.callsOf('add_result_version').at(-1)).toMatchObject({ markup: VUE, stack: 'vue-tailwind' }));
    await waitFor(() => expect(bridge.callsOf('load_preview').at(-1)).toEqual({ markup: VUE, stack: 'vue-tailwind', filePath: SHOT }));
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(bridge.callsOf('score_markup').at(-1)).toMatchObject({ markup: VUE, stack: 'vue-tailwind' });
    // The setting is kept for the next start.
    expect(window.localStorage.getItem('stack')).toBe('vue-tailwind');

    const converted = bridge.deferred<unknown>();
    bridge.handle('generate_markup', () => converted.promise);
    const convert = screen.getByRole('combobox', { name: 'Convert to another stack' });
    expect([...convert.querySelectorAll('option')].map((o) => o.value)).toEqual(['', 'html-tailwind', 'react-tailwind']);
    fireEvent.change(convert, { target: { value: 'react-tailwind' } });
    const request = bridge.callsOf('generate_markup').at(-1)!;
    expect(request).toMatchObject({ stack: 'react-tailwind', convertMarkup: VUE, convertFrom: 'vue-tailwind' });
    expect(request.refineMarkup).toBeUndefined();
    await act(async () => converted.resolve({ markup: REACT, short_description: 'd' }));
    await waitFor(() => expect(bridge.callsOf('add_result_version').at(-1)).toMatchObject({ markup: REACT, stack: 'react-tailwind' }));
    await waitFor(() => expect(bridge.callsOf('load_preview').at(-1)).toEqual({ markup: REACT, stack: 'react-tailwind', filePath: SHOT }));
    vi.useRealTimers();
  });
});
