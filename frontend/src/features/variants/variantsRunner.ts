import { Command, Event, invoke, listen } from '../../contract';
import { partialMarkup } from '../../partialMarkup';
import { stackArgument } from '../../stacks';
import { toGeneratedCode } from '../../types';
import { noticeOf, usageOf, type GenerationRequest } from '../screenshot/generationRunner';
import type { WorkStore } from '../screenshot/workStore';
import { describeFailure } from '../../failures';
import { modelForVariant } from './variantModels';
import { allEnded, variantSampling } from './variantsState';

/** How often the variants' streamed text is taken into their tabs. */
const FLUSH_MS = 100;

let variantCount = 0;

/**
 * The models as saved (not as the settings panel may show them, unsaved); null when they could not
 * be read, and then every variant asks the back end's own model.
 */
async function storedModels(): Promise<{ model: string; variantModels: string[] } | null> {
  try {
    const settings = await invoke(Command.load_service_settings);
    if (typeof settings.model !== 'string' || settings.model === '') return null;
    const listed = Array.isArray(settings.variantModels) ? settings.variantModels : [];
    return { model: settings.model, variantModels: listed.filter((name) => typeof name === 'string' && name !== '') };
  } catch (error) {
    console.error('The models for the variants could not be read:', error);
    return null;
  }
}

/**
 * Runs `count` generations of one screenshot at once, each with its own sampling, each streaming
 * into its own tab and scored when it ends; one failing shows on its tab and the others go on.
 */
export function createVariantsRunner(store: WorkStore) {
  let running: string[] = [];
  // Stop pressed while the models were read: no variant is asked.
  let stopped = false;

  const run = async (request: GenerationRequest, count: number) => {
    if (running.length > 0) return;
    stopped = false;
    const ids = Array.from({ length: count }, (_, index) => `v${Date.now().toString(36)}-${(variantCount += 1)}-${index + 1}`);
    running = [...ids];
    const stored = await storedModels();
    // Another screenshot came into view while the models were read: nothing is asked for this one.
    if (store.getState().screenshotPath !== request.filePath) {
      running = [];
      return;
    }
    const models = ids.map((_, index) => (stored ? modelForVariant(stored.model, stored.variantModels, index + 1) : request.model));
    const items = ids.map((id, index) => ({ id, number: index + 1, model: models[index], markup: '', status: 'streaming' as const, score: null, error: null }));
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
      if (stopped) {
        received.delete(id);
        store.dispatch({ type: 'variantChanged', id, change: { status: 'failed', error: 'Stopped', stopped: true } });
        return;
      }
      try {
        const reply = await invoke(Command.generate_markup, {
          apiKey: request.apiKey,
          prompt: request.prompt,
          filePath: request.filePath,
          imageSize: request.imageSize,
          generationId: id,
          variant: number,
          ...(stored ? { model: models[number - 1] } : {}),
          ...variantSampling(number),
          ...stackArgument(request.stack),
        });
        received.delete(id);
        const { markup } = toGeneratedCode(reply);
        // Each variant is a generation of the screenshot: its tokens count in the screenshot's sum.
        const usage = usageOf(reply);
        if (usage) store.dispatch({ type: 'tokensCounted', filePath: request.filePath, round: { label: `Variant ${number} (${models[number - 1]})`, ...usage } });
        store.dispatch({ type: 'variantChanged', id, change: { markup, status: 'scoring', usage, notice: noticeOf(reply) } });
        const scored = await invoke(Command.score_markup, { filePath: request.filePath, markup, ...stackArgument(request.stack) });
        store.dispatch({ type: 'variantChanged', id, change: { score: scored.score, status: 'done' } });
      } catch (error) {
        received.delete(id);
        const failure = describeFailure(error, models[number - 1]);
        store.dispatch({ type: 'variantChanged', id, change: { status: 'failed', error: failure.text, advice: failure.advice, stopped: failure.kind === 'stopped' } });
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
    stopped = true;
    for (const id of running) invoke(Command.stop_generation, { generationId: id }).catch((error: unknown) => console.error(error));
    return true;
  };

  /** Whether a run's variants are still being written or scored. */
  const busy = () => running.length > 0;

  return { run, stop, busy };
}
