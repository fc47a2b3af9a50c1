import { describe, expect, it } from 'vitest';
import { describeFailure, type FailureKind } from '../../src/failures';

const URL = 'for url (http://127.0.0.1:8080/v1/chat/completions)';

describe('describeFailure', () => {
  it.each<[string, unknown, FailureKind]>([
    ['stopped', 'Stopped', 'stopped'],
    ['401', `HTTP status client error (401 Unauthorized) ${URL}: Incorrect API key provided`, 'key'],
    ['403', `HTTP status client error (403 Forbidden) ${URL}`, 'key'],
    ['404', `HTTP status client error (404 Not Found) ${URL}: The model does not exist`, 'model'],
    ['429', `HTTP status client error (429 Too Many Requests) ${URL}: quota`, 'rate'],
    ['refused', "Failed to send request to OpenAI. Error: Couldn't connect to server", 'address'],
    ['unknown host', 'Failed to send request to OpenAI. Error: Could not resolve host: api.example', 'address'],
    ['TLS', 'Failed to send request to OpenAI. Error: SSL peer certificate or SSH remote key was not OK', 'address'],
    ['cut', "Failed to parse response from OpenAI: the answer was cut off at the model's token limit", 'cut'],
    ['not JSON', 'Failed to parse response from OpenAI: expected value at line 1', 'not-json'],
    ['a 500 is no known cause', `HTTP status server error (500 Internal Server Error) ${URL}`, 'other'],
    ['a number that is no status', 'Failed after (12 seconds)', 'other'],
    ['not a text', { code: 1 }, 'other'],
  ])('%s', (_name, error, kind) => {
    const failure = describeFailure(error, 'gpt-4o');
    expect(failure.kind).toBe(kind);
    expect(failure.advice === null).toBe(kind === 'other' || kind === 'stopped');
  });

  it('names the model for a 404 and keeps the text as sent', () => {
    const text = `HTTP status client error (404 Not Found) ${URL}`;
    expect(describeFailure(text, 'llava:13b')).toEqual({
      kind: 'model',
      text,
      advice: 'The service does not know the model "llava:13b". Choose one from its list in the settings.',
    });
  });
});
