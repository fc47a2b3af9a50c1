import { Command, Event, invoke, listen, type ImageSize } from '../../contract';
import { STREAM_DECODE_LIMIT } from '../../largeMarkup';
import { partialMarkup } from '../../partialMarkup';
import { stackArgument } from '../../stacks';
import { toGeneratedCode } from '../../types';
import { editedCode, failuresText, editBlocks } from '../edit/editBlocks';
import { answerShown } from './workState';
import type { WorkStore } from './workStore';

export interface GenerationRequest {
  apiKey: string;
  prompt: string;
  filePath: string;
  imageSize: ImageSize;
  /** The model the back end will use; only named in failure advice, not sent. */
  model: string;
  /** Set for a refinement: the markup whose render the model is asked to bring to the screenshot. */
  refineMarkup?: string;
  /** The output stack the code is asked in (an id of `list_stacks`). */
  stack: string;
  /** Set for a conversion: the code on screen and its stack; the answer is that code in `stack`. */
  convert?: { markup: string; from: string };
  /** Set for an edit by instruction: the code it changes and what the user asked. */
  edit?: { markup: string; instruction: string };
  /** Set for one page from several screenshots: the others after `filePath`, and what they are. */
  onePage?: { more: string[]; parts: boolean };
}

/** The reply's "notice" message, when the back end kept only part of the answer. */
/** What the back end says of a markup that is only part of the answer (a loop, the output cap), or null. */
export function noticeOf(reply: unknown): string | null {
  const notice = (reply as { notice?: { message?: unknown } } | null)?.notice;
  return typeof notice?.message === 'string' ? notice.message : null;
}

/** The reply's "usage" member: both counts, or null when the service reported none. */
export function usageOf(reply: unknown): { prompt: number; completion: number } | null {
  const usage = (reply as { usage?: { prompt_tokens?: unknown; completion_tokens?: unknown } } | null)?.usage;
  const { prompt_tokens: prompt, completion_tokens: completion } = usage ?? {};
  if (typeof prompt !== 'number' || typeof completion !== 'number') return null;
  return { prompt, completion };
}

function roundLabel(request: GenerationRequest): string {
  if (request.edit) return 'Edit';
  if (request.convert) return 'Conversion';
  return request.refineMarkup !== undefined ? 'Refine' : 'Generation';
}

export type GenerationOutcome =
  /**
   * `notice`: what the back end says of a markup that is only part of the answer (a loop, the cap).
   * `aside`: it is for the screenshot in view but stayed off screen (the user works on the code
   * there), so it is to be kept beside the current version, not as it.
   */
  | { kind: 'finished'; markup: string; notice: string | null; aside: boolean; description: string }
  | { kind: 'failed'; error: unknown }
  /** Stopped by the user: whatever its call answered later is not wanted. */
  | { kind: 'stopped' };

/** How often streamed text is taken into the editor: a frame or so, never per piece. */
const STREAM_FLUSH_MS = 16;

// Each update decodes the answer so far again: a long answer updates the screen less often, so
// that decoding never takes more than a small share of the page's time.
const flushDelay = (received: number) => Math.max(STREAM_FLUSH_MS, Math.round(received / 10_000));

/**
 * What an edit's reply makes of the code it changed: the code with its blocks applied (the notice
 * names those that did not apply), or the whole code the model wrote instead; an Error when the
 * answer changed nothing at all.
 */
function editAnswer(code: string, reply: unknown): { markup: string; notice: string | null } | { failure: string } {
  const answer = (reply as { answer?: unknown } | null)?.answer;
  const text = typeof answer === 'string' ? answer : '';
  const result = editedCode(code, text, true);
  const total = editBlocks(`${text}\n`).length;
  const cut = noticeOf(reply);
  if (total === 0 && !result.whole) {
    return { failure: `The model answered without an edit to apply. Its answer: ${text.trim().slice(0, 300) || '(nothing)'}` };
  }
  if (total > 0 && result.failures.length === total) return { failure: failuresText(result.failures, total).replace(', the others did', '') };
  const failed = result.failures.length > 0 ? failuresText(result.failures, total) : null;
  return { markup: result.code, notice: [failed, cut].filter(Boolean).join(' ') || null };
}

let generationCount = 0;
function newGenerationId(): string {
  generationCount += 1;
  return `g${Date.now().toString(36)}-${generationCount}-${Math.random().toString(36).slice(2, 8)}`;
}

/**
 * Runs generations and streams the one on screen into the store. Every generation's outcome is
 * handed to its caller (a reply lands on its own screenshot's result even when another screenshot
 * is in view); only the store decides what of it is shown.
 */
export function createGenerationRunner(store: WorkStore) {
  // `editing`: the code an edit changes; the screen shows it with the blocks closed so far applied.
  let streaming: { id: string; received: string; cut: boolean; editing: string | null } | null = null;
  let flushTimer: ReturnType<typeof setTimeout> | null = null;
  const stopped = new Set<string>();
  // Every generation whose call has not answered yet, and its screenshot.
  const running = new Map<string, string>();

  const flush = () => {
    flushTimer = null;
    if (!streaming || store.getState().generation?.id !== streaming.id) return;
    const { id, received } = streaming;
    if (streaming.editing !== null) {
      store.dispatch({ type: 'streamed', id, markup: editedCode(streaming.editing, received, false).code, characters: received.length });
      return;
    }
    // Past the limit the screen keeps the first part, decoded once: decoding the whole text at
    // every flush would keep the page busy for as long as a huge answer streams.
    if (received.length <= STREAM_DECODE_LIMIT) {
      store.dispatch({ type: 'streamed', id, markup: partialMarkup(received), characters: received.length });
    } else {
      const markup = streaming.cut ? store.getState().markup : partialMarkup(received.slice(0, STREAM_DECODE_LIMIT));
      streaming.cut = true;
      store.dispatch({ type: 'streamed', id, markup, characters: received.length });
    }
  };

  const onDelta = (delta: { generationId?: unknown; text?: unknown } | null) => {
    if (!streaming || typeof delta?.text !== 'string' || delta.generationId !== streaming.id) return;
    streaming.received += delta.text;
    flushTimer ??= setTimeout(flush, flushDelay(streaming.received.length));
  };

  const endStream = (id: string) => {
    if (streaming?.id !== id) return;
    streaming = null;
    if (flushTimer !== null) clearTimeout(flushTimer);
    flushTimer = null;
  };

  /** Listens to streamed pieces until the returned function is called. */
  const listenToStreams = () => {
    const unlisten = listen(Event.generation_delta, onDelta);
    return () => {
      unlisten();
      if (flushTimer !== null) clearTimeout(flushTimer);
      flushTimer = null;
    };
  };

  const generate = async (request: GenerationRequest): Promise<GenerationOutcome> => {
    const id = newGenerationId();
    const { filePath, refineMarkup, stack, convert, edit } = request;
    const refining = refineMarkup !== undefined;
    streaming = { id, received: '', cut: false, editing: edit?.markup ?? null };
    running.set(id, filePath);
    const converting = convert !== undefined;
    store.dispatch({ type: 'generationStarted', id, filePath, refining, startedAt: Date.now(), stack, converting, keepsMarkup: edit !== undefined });
    try {
      const reply = await invoke(Command.generate_markup, {
        apiKey: request.apiKey,
        prompt: request.prompt,
        filePath,
        imageSize: request.imageSize,
        generationId: id,
        ...stackArgument(stack),
        ...(refining ? { refineMarkup } : {}),
        ...(convert ? { convertMarkup: convert.markup, convertFrom: convert.from } : {}),
        ...(edit ? { editMarkup: edit.markup, instruction: edit.instruction } : {}),
        ...(request.onePage ? { morePictures: request.onePage.more, picturesAre: request.onePage.parts ? 'parts' : 'widths' } : {}),
      });
      endStream(id);
      running.delete(id);
      if (stopped.delete(id)) return { kind: 'stopped' }; // a reply that raced the user's Stop
      const usage = usageOf(reply);
      if (usage) store.dispatch({ type: 'tokensCounted', filePath, round: { label: roundLabel(request), ...usage } });
      const answer = edit ? editAnswer(edit.markup, reply) : { markup: toGeneratedCode(reply).markup, notice: noticeOf(reply) };
      if ('failure' in answer) {
        // Nothing applied: the code stays as it was, with the reason.
        store.dispatch({ type: 'generationFailed', id, filePath, refining, converting: true });
        return { kind: 'failed', error: answer.failure };
      }
      const { markup } = answer;
      const finished = { type: 'generationFinished', id, filePath, markup, refining, before: refineMarkup ?? '', stack } as const;
      const state = store.getState();
      const aside = filePath === state.screenshotPath && !answerShown(state, finished);
      store.dispatch(finished);
      // The model's short description of the page (an edit's answer has none): it names the export.
      const description = edit ? '' : toGeneratedCode(reply).short_description.trim();
      return { kind: 'finished', markup, notice: answer.notice, aside, description };
    } catch (error) {
      endStream(id);
      running.delete(id);
      if (stopped.delete(id)) return { kind: 'stopped' }; // the user already saw it stop
      console.error('Error generating questions from screenshot:', error);
      console.error({ title: 'Error', description: `Oops! There was an error: ${String(error)}` });
      store.dispatch({ type: 'generationFailed', id, filePath, refining, converting: converting || edit !== undefined });
      return { kind: 'failed', error };
    }
  };

  /**
   * Ends the generation on screen, and those it took the place of (Back, then Enter again, starts
   * a second one): an older one answering after "Stopped" would put its whole answer on screen
   * and keep it. Their calls then fail with "Stopped", not reported again. One left running in the
   * background (the user chose another screenshot meanwhile) goes on: its answer is kept.
   */
  const stop = (): boolean => {
    const onScreen = store.getState().generation;
    if (!onScreen) return false;
    endStream(onScreen.id);
    store.dispatch({ type: 'generationStopped', id: onScreen.id });
    for (const [id, filePath] of running) {
      if (filePath !== onScreen.filePath || stopped.has(id) || (id !== onScreen.id && !onScreen.supersedes.includes(id))) continue;
      stopped.add(id);
      invoke(Command.stop_generation, { generationId: id }).catch((error: unknown) => console.error(error));
    }
    return true;
  };

  return { generate, stop, listenToStreams };
}

export type GenerationRunner = ReturnType<typeof createGenerationRunner>;
