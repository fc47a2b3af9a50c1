// A failed back-end command: its text, exactly as the back end wrote it, and its kind, which the
// back end sets where it knows the cause (an HTTP status, the code inside a service's error, curl's
// code, the portal's answer). The page decides what to advise from the kind, never from the text.

export const ERROR_KINDS = [
  'other',
  'stopped',
  'auth',
  'not_found',
  'rate_limit',
  'network',
  'timeout',
  'token_limit',
  'bad_reply',
  'words_only',
  'refused',
  'portal_missing',
  'io',
  'invalid_request',
] as const;

export type ErrorKind = (typeof ERROR_KINDS)[number];

export function isErrorKind(value: unknown): value is ErrorKind {
  return typeof value === 'string' && (ERROR_KINDS as readonly string[]).includes(value);
}

export class BackendError extends Error {
  readonly kind: ErrorKind;

  constructor(kind: ErrorKind, message: string) {
    super(message);
    this.name = 'BackendError';
    this.kind = kind;
  }

  /** The text alone, so that `String(error)` shows what the back end wrote, as it always has. */
  override toString(): string {
    return this.message;
  }
}

/** The kind of any rejected command's value: a text without a kind is 'other'. */
export function errorKindOf(error: unknown): ErrorKind {
  return error instanceof BackendError ? error.kind : 'other';
}

/** The text of any rejected command's value. */
export function errorText(error: unknown): string {
  return typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
}
