// Turns a back-end failure text into what the user sees: the text itself and, for the common
// causes, one line on what to do. The back end writes HTTP statuses as "(NNN " and passes curl's
// own texts through, so the cause is read from the text.

export type FailureKind = 'stopped' | 'key' | 'model' | 'rate' | 'address' | 'cut' | 'not-json' | 'other';

export interface Failure {
  kind: FailureKind;
  text: string;
  /** One line on what to do, or null when there is nothing useful to say. */
  advice: string | null;
}

const STOPPED = 'Stopped';

function statusOf(text: string): number | null {
  const match = /\((\d{3}) /.exec(text);
  return match ? Number(match[1]) : null;
}

function kindOf(text: string): FailureKind {
  if (text === STOPPED) return 'stopped';
  // Before the parse check: a cut answer is also reported as a failed parse.
  if (/token limit/i.test(text)) return 'cut';
  const status = statusOf(text);
  if (status === 401 || status === 403) return 'key';
  if (status === 404) return 'model';
  if (status === 429) return 'rate';
  if (/Couldn't connect|Could not resolve host|Connection refused|SSL|TLS|certificate/i.test(text)) return 'address';
  if (/Failed to parse response/i.test(text)) return 'not-json';
  return 'other';
}

function adviceFor(kind: FailureKind, model: string): string | null {
  switch (kind) {
    case 'key':
      return 'Check the API key in the settings.';
    case 'model':
      return `The service does not know the model "${model}". Choose one from its list in the settings.`;
    case 'rate':
      return 'The service refused for its rate limit or your quota: wait a moment, or check your plan.';
    case 'address':
      return 'Check the service address in the settings.';
    case 'cut':
      return 'The answer was longer than the model may write: try a smaller part of the screen.';
    case 'not-json':
      return 'The answer was not the JSON the app asks for: try again, or another model.';
    default:
      return null;
  }
}

/** Classifies a rejected command's value; `model` is the model the request used. */
export function describeFailure(error: unknown, model: string): Failure {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  const kind = kindOf(text);
  return { kind, text, advice: adviceFor(kind, model) };
}
