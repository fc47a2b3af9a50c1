// "Refine until best" in the main view: Escape ends the rounds at any point, as Stop does.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MainView } from '../../src/views/MainView';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

const DIR = '/home/u/.local/share/io.notewick.Notewick/screenshots/';
const SHOT = DIR + '2024-01-02_03-04-05.png';

beforeEach(() => bridge.reset());

describe('refine until best', () => {
  it('Escape while a round is scored ends the rounds: no further round is asked, the code stays', async () => {
    bridge.handle('load_api_key', () => '');
    bridge.handle('get_screenshot_files', () => [SHOT]);
    bridge.handle('load_service_settings', () => ({ baseUrl: 'http://127.0.0.1:11434/v1', model: 'm', variantModels: [], imageSize: 2048, fromEnvironment: { baseUrl: false, model: false }, notice: null }));
    bridge.handle('get_result_files', () => [SHOT.slice(DIR.length)]);
    bridge.handle('load_result', () => '<p>kept</p>');
    bridge.handle('list_result_versions', () => []);
    bridge.handle('generate_markup', () => new Promise(() => undefined));
    const scores: ReturnType<typeof bridge.deferred<unknown>>[] = [];
    bridge.handle('score_markup', () => {
      const reply = bridge.deferred<unknown>();
      scores.push(reply);
      return reply.promise;
    });
    render(<MainView />);
    await waitFor(() => expect(bridge.callsOf('load_service_settings')).toHaveLength(1));
    await act(async () => {});
    fireEvent.click(screen.getByAltText(SHOT.slice(DIR.length)));
    await waitFor(() => expect(document.querySelector('.cm-content')?.textContent).toBe('<p>kept</p>'));
    const before = scores.length;
    fireEvent.click(screen.getByRole('button', { name: 'Refine until best' }));
    await waitFor(() => expect(scores.length).toBeGreaterThan(before));
    // The start is being scored: nothing streams, yet the rounds run, and say so.
    expect(document.querySelector('.refine-loop-status')?.textContent).toContain('scoring the code on screen');
    await act(async () => fireEvent.keyDown(document.body, { key: 'Escape' }));
    await act(async () => scores.at(-1)!.resolve({ score: 40, render: '', heatmap: '', differences: [] }));
    await act(async () => {});
    expect(bridge.callsOf('generate_markup')).toHaveLength(0);
    expect(document.querySelector('.refine-loop-status')).toBeNull();
    expect(document.querySelector('.cm-content')?.textContent).toBe('<p>kept</p>');
  });
});
