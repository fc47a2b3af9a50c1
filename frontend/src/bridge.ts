// The page's only line to the native back end. The shell injects a relay into the top frame that
// speaks DOM CustomEvents on `document`; their `detail` is always a JSON string, because objects do
// not cross the relay's isolated script world.
import { BackendError, isErrorKind } from './backendError';

type Pending = { resolve: (value: unknown) => void; reject: (reason: unknown) => void };
type Handler = (payload: unknown) => void;

const INVOKE_EVENT = 'notewick:invoke';
const REPLY_EVENT = 'notewick:reply';
const BACKEND_EVENT = 'notewick:event';

let nextId = 1;
const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<Handler>>();
let listening = false;

function parseDetail(event: Event): Record<string, unknown> | null {
  const detail = (event as CustomEvent<unknown>).detail;
  if (typeof detail !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(detail);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

function onReply(event: Event): void {
  const reply = parseDetail(event);
  if (!reply || typeof reply.id !== 'number' || typeof reply.ok !== 'boolean') return;
  const call = pending.get(reply.id);
  if (!call) return;
  pending.delete(reply.id);
  if (reply.ok) call.resolve(reply.value);
  else call.reject(failureOf(reply));
}

// A failure with `error: {kind, message}` becomes a BackendError; one without (the relay's own, or
// an older back end's) is its text, as before.
function failureOf(reply: Record<string, unknown>): unknown {
  const error = reply.error;
  if (error === null || typeof error !== 'object') return reply.value;
  const { kind, message } = error as Record<string, unknown>;
  const text = typeof message === 'string' ? message : String(reply.value);
  return new BackendError(isErrorKind(kind) ? kind : 'other', text);
}

function onBackendEvent(event: Event): void {
  const message = parseDetail(event);
  if (!message || typeof message.event !== 'string') return;
  const subscribers = handlers.get(message.event);
  if (!subscribers) return;
  for (const handler of [...subscribers]) {
    try {
      handler(message.payload);
    } catch (error) {
      console.error(error);
    }
  }
}

function ensureListening(): void {
  if (listening) return;
  listening = true;
  document.addEventListener(REPLY_EVENT, onReply);
  document.addEventListener(BACKEND_EVENT, onBackendEvent);
}

/** Calls a back-end command; rejects with a BackendError (its text and kind), or a bare text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  ensureListening();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    document.dispatchEvent(new CustomEvent(INVOKE_EVENT, { detail: JSON.stringify({ id, cmd, args }) }));
  });
}

/** Subscribes to a back-end event; the returned function ends the subscription. */
export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  ensureListening();
  const wrapped: Handler = (payload) => handler(payload as T);
  let subscribers = handlers.get(event);
  if (!subscribers) {
    subscribers = new Set();
    handlers.set(event, subscribers);
  }
  subscribers.add(wrapped);
  return () => {
    subscribers?.delete(wrapped);
  };
}

/** URL under which the shell serves a local file (only inside the screenshot folder). */
export function convertFileSrc(path: string): string {
  return 'asset://localhost/' + encodeURIComponent(path);
}

/** URL of a thumbnail of a local file fitted into width x height device pixels (same scope as convertFileSrc). */
export function thumbnailSrc(path: string, width: number, height: number): string {
  return `${convertFileSrc(path)}?thumbnail=${width}x${height}`;
}
