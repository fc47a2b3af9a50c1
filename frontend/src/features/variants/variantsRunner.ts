import { Command, Event, invoke, listen } from '../../contract';
import { partialMarkup } from '../../partialMarkup';
import { stackArgument } from '../../stacks';
import { toGeneratedCode } from '../../types';
import type { GenerationRequest } from '../screenshot/generationRunner';
import type { WorkStore } from '../screenshot/workStore';
import { allEnded, variantSampling } from './variantsState';

/** How often the variants' streamed text is taken into their tabs. */
const FLUSH_MS = 100;

let variantCount = 0;

/**
 * Runs `count` generations of one screenshot at once, each with its own sampling, each streaming
 * into its own tab and scored when it ends; one failing shows on its tab and the others go on.
 */
export function createVariantsRunner(store: WorkStore) {
  let running: string[] = [];

  const run = async (request: GenerationRequest, count: number) => {
    const ids = Array.from({ length: count }, (_, index) => `v${Date.now().toString(36)}-${(variantCount += 1)}-${index + 1}`);
    running = [...ids];
    const items = ids.map((id, index) => ({ id, number: index + 1, markup: '', status: 'streaming' as const, score: null, error: null }));
    store.dispatch({ type: 'variantsStarted', variants: { filePath: request.filePath, stack: request.stack, items, shown: ids[0] } });
    const received = new Map(ids.map((id) => [id, '']));
    const changed = new Set<string>();
    const timer = setInterval(() => {
      // A variant that has ended is not in `received`: its final markup is not overwritten by a late flush.
      for (const id of changed) {
        const text = received.get(id);
        if (text !== undefined) store.dispatch({ type: 'variantChanged', id, change: { markup: partialMarkup(text) } });
      }
      changed.clear();
    }, FLUSH_MS);
    const unlisten = listen(Event.generation_delta, (delta: { generationId?: unknown; text?: unknown } | null) => {
      const id = typeof delta?.generationId === 'string' ? delta.generationId : '';
      if (!received.has(id) || typeof delta?.text !== 'string') return;
      received.set(id, (received.get(id) ?? '') + delta.text);
      changed.add(id);
    });
    const one = async (id: string, number: number) => {
      try {
        const reply = await invoke(Command.generate_markup, {
          apiKey: request.apiKey,
          prompt: request.prompt,
          filePath: request.filePath,
          imageSize: request.imageSize,
          generationId: id,
          variant: number,
          ...variantSampling(number),
          ...stackArgument(request.stack),
        });
        received.delete(id);
        const { markup } = toGeneratedCode(reply);
        store.dispatch({ type: 'variantChanged', id, change: { markup, status: 'scoring' } });
        const scored = await invoke(Command.score_markup, { filePath: request.filePath, markup, ...stackArgument(request.stack) });
        store.dispatch({ type: 'variantChanged', id, change: { score: scored.score, status: 'done' } });
      } catch (error) {
        received.delete(id);
        store.dispatch({ type: 'variantChanged', id, change: { status: 'failed', error: String(error) } });
      }
    };
    await Promise.all(ids.map((id, index) => one(id, index + 1)));
    clearInterval(timer);
    unlisten();
    running = [];
    const variants = store.getState().variants;
    if (variants && allEnded(variants)) store.dispatch({ type: 'variantsEnded' });
  };

  /** Ends every variant still running; each shows "Stopped" on its tab. */
  const stop = (): boolean => {
    if (running.length === 0) return false;
    for (const id of running) invoke(Command.stop_generation, { generationId: id }).catch((error: unknown) => console.error(error));
    return true;
  };

  return { run, stop };
}
