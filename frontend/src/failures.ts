// Turns a back-end failure into what the user sees: the text itself and, for the common causes,
// one line on what to do and the button that leads there. The cause is the kind the back end set
// (see backendError.ts); the text is shown as it was written and never read for its cause.
import { errorKindOf, errorText, type ErrorKind } from './backendError';

export interface Failure {
  kind: ErrorKind;
  /**
   * A line above the text naming the service chosen, or null: the texts of a failed request name
   * "OpenAI" whatever the service, as the commands' replies always have.
   */
  headline: string | null;
  text: string;
  /** One line on what to do, or null when there is nothing useful to say. */
  advice: string | null;
  /** The label of the button that opens the settings where the cause is fixed, or null. */
  action: 'Open settings' | 'Choose a model' | null;
}

function adviceFor(kind: ErrorKind, model: string, named: string): string | null {
  // Each line below starts with the service's name.
  const service = named === 'the service' ? 'The service' : named;
  switch (kind) {
    case 'auth':
      return 'Check the API key in the settings.';
    case 'not_found':
      return `${service} does not know the model "${model}". Choose one from its list in the settings.`;
    case 'rate_limit':
      return `${service} refused for its rate limit or your quota: wait a moment, or check your plan.`;
    case 'network':
      return 'Check the service address in the settings.';
    case 'token_limit':
      return 'The answer was longer than the model may write: try a smaller part of the screen.';
    case 'words_only':
      return 'Vision models of a few billion parameters write pages far more often than the smallest ones: choose a larger vision model.';
    case 'bad_reply':
      return 'The answer was not the JSON the app asks for: try again, or another model.';
    default:
      return null;
  }
}

// Said only of failures of a request to a service the user chose by name or address.
function headlineFor(kind: ErrorKind, named: string): string | null {
  switch (kind) {
    case 'auth':
      return `${named} refused the API key.`;
    case 'network':
    case 'timeout':
      return `${named} could not be reached.`;
    case 'not_found':
    case 'rate_limit':
    case 'refused':
      return `${named} refused the request.`;
    case 'bad_reply':
    case 'token_limit':
    case 'words_only':
      return `${named}'s answer could not be used.`;
    default:
      return null;
  }
}

// A key, an address or a model (from the service's list) is fixed in the settings panel.
function actionFor(kind: ErrorKind): Failure['action'] {
  if (kind === 'not_found' || kind === 'words_only') return 'Choose a model';
  return kind === 'auth' || kind === 'network' ? 'Open settings' : null;
}

/**
 * Describes a rejected command's value; `model` is the model the request used, `service` how the
 * advice names the service chosen (its preset's name or its host).
 */
export function describeFailure(error: unknown, model: string, service = 'The service'): Failure {
  const kind = errorKindOf(error);
  const named = service !== 'The service' && service !== 'the service' && service !== 'OpenAI';
  return {
    kind,
    headline: named ? headlineFor(kind, service) : null,
    text: errorText(error),
    advice: adviceFor(kind, model, service),
    action: actionFor(kind),
  };
}
