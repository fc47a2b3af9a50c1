import { useEffect, useRef, useState } from 'react';
import { Command, invoke, type ScoreReply } from '../contract';
import { DEFAULT_STACK, stackArgument } from '../stacks';
import { useAlive } from './useAlive';

/** An edit is scored once the markup has been still for this long; a finished answer at once. */
export const SCORE_DELAY_MS = 800;

export type Fidelity =
  | { status: 'none' }
  | { status: 'scoring'; last: ScoreReply | null }
  | { status: 'scored'; reply: ScoreReply }
  | { status: 'failed'; reason: string };

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function isScoreReply(value: unknown): value is ScoreReply {
  const reply = value as ScoreReply | null;
  return (
    !!reply &&
    typeof reply.score === 'number' &&
    typeof reply.render === 'string' &&
    typeof reply.diff === 'string'
  );
}

const NONE: Fidelity = { status: 'none' };

interface ScoreRequest {
  id: number;
  filePath: string;
  markup: string;
  stack: string;
}

/**
 * How closely the markup matches its screenshot, scored by the back end while no answer streams
 * in: after each finished generation and after edits, debounced. A reply for markup that has since
 * changed is dropped. One score runs at a time (a page that never settles holds a file worker until
 * its time limit); markup changed meanwhile is scored when it ends, only the latest.
 */
export function useFidelity(filePath: string, markup: string, streaming: boolean, stack = DEFAULT_STACK.id): Fidelity {
  // The newest answer of the back end and the markup it was for: shown while that markup is.
  const [result, setResult] = useState<(ScoreRequest & { outcome: Fidelity }) | null>(null);
  const alive = useAlive();
  const request = useRef(0);
  const running = useRef(false);
  const waiting = useRef<ScoreRequest | null>(null);
  const inactive = streaming || filePath === '' || markup.trim() === '';
  // Whether the markup changed by typing since the last score was asked for: only then is
  // there more to wait for. The end of an answer, another screenshot or stack is final.
  const lastAsked = useRef<{ filePath: string; stack: string; streaming: boolean } | null>(null);

  const send = useRef((next: ScoreRequest) => {
    if (running.current) {
      waiting.current = next;
      return;
    }
    running.current = true;
    const { id } = next;
    const settle = (outcome: Fidelity) => {
      if (alive.current && id === request.current) setResult({ ...next, outcome });
    };
    invoke(Command.score_markup, { filePath: next.filePath, markup: next.markup, ...stackArgument(next.stack) })
      .then(
        (reply: unknown) =>
          settle(isScoreReply(reply) ? { status: 'scored', reply } : { status: 'failed', reason: 'the score had no value' }),
        (error: unknown) => settle({ status: 'failed', reason: reasonOf(error) }),
      )
      .finally(() => {
        running.current = false;
        const queued = waiting.current;
        waiting.current = null;
        if (queued && queued.id === request.current && alive.current) send.current(queued);
      });
  });

  useEffect(() => {
    const id = ++request.current;
    const before = lastAsked.current;
    lastAsked.current = { filePath, stack, streaming };
    if (inactive) return undefined;
    const edited = before !== null && !before.streaming && before.filePath === filePath && before.stack === stack;
    if (!edited) {
      send.current({ id, filePath, markup, stack });
      return undefined;
    }
    const timer = setTimeout(() => send.current({ id, filePath, markup, stack }), SCORE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [filePath, markup, stack, inactive, streaming]);

  if (inactive) return NONE;
  const forThis = result !== null && result.filePath === filePath;
  if (forThis && result.markup === markup && result.stack === stack) return result.outcome;
  // The last score of this screenshot stands (its pictures stay) while the new one is made.
  const last = forThis && result.outcome.status === 'scored' ? result.outcome.reply : null;
  return { status: 'scoring', last };
}
