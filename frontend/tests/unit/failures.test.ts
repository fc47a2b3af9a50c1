import { describe, expect, it } from 'vitest';
import { BackendError, type ErrorKind } from '../../src/backendError';
import { describeFailure, type Failure } from '../../src/failures';

const URL = 'for url (http://127.0.0.1:8080/v1/chat/completions)';

describe('describeFailure', () => {
  it.each<[ErrorKind, RegExp | null, Failure['action']]>([
    ['auth', /^Check the API key in the settings\.$/, 'Open settings'],
    ['not_found', /^The service does not know the model "gpt-4o"\. Choose one from its list in the settings\.$/, 'Choose a model'],
    ['network', /^Check the service address in the settings\.$/, 'Open settings'],
    ['rate_limit', /rate limit or your quota/, null],
    ['token_limit', /longer than the model may write/, null],
    ['bad_reply', /not the JSON the app asks for/, null],
    ['words_only', /choose a larger vision model/, 'Choose a model'],
    ['stopped', null, null],
    ['timeout', null, null],
    ['refused', null, null],
    ['io', null, null],
    ['portal_missing', null, null],
    ['invalid_request', null, null],
    ['other', null, null],
  ])('%s', (kind, advice, action) => {
    const failure = describeFailure(new BackendError(kind, 'the text'), 'gpt-4o');
    expect(failure.kind).toBe(kind);
    expect(failure.text).toBe('the text');
    if (advice) expect(failure.advice).toMatch(advice);
    else expect(failure.advice).toBeNull();
    expect(failure.action).toBe(action);
  });

  it('names the service chosen, by preset or host, where the advice speaks of it', async () => {
    const { serviceName } = await import('../../src/servicePresets');
    const cases: [string, ErrorKind, RegExp][] = [
      ['https://openrouter.ai/api/v1', 'not_found', /^OpenRouter does not know the model "gpt-4o"\./],
      ['http://127.0.0.1:11434/v1', 'rate_limit', /^127\.0\.0\.1:11434 refused for its rate limit/],
      ['https://llm.example.com/v1/', 'not_found', /^llm\.example\.com does not know/],
      ['not an address', 'not_found', /^The service does not know/],
    ];
    for (const [baseUrl, kind, advice] of cases) {
      expect(describeFailure(new BackendError(kind, 'the text'), 'gpt-4o', serviceName(baseUrl)).advice).toMatch(advice);
    }
  });

  it('heads a failed request with the service chosen, never with OpenAI named twice', async () => {
    const { serviceName } = await import('../../src/servicePresets');
    const text = "Failed to send request to OpenAI. Error: Couldn't connect to server";
    const cases: [string, ErrorKind, string | null][] = [
      ['http://127.0.0.1:11434/v1', 'network', '127.0.0.1:11434 could not be reached.'],
      ['https://openrouter.ai/api/v1', 'auth', 'OpenRouter refused the API key.'],
      ['https://api.anthropic.com/v1', 'refused', 'Anthropic refused the request.'],
      ['https://generativelanguage.googleapis.com/v1beta/openai', 'bad_reply', "Google Gemini's answer could not be used."],
      ['https://api.openai.com/v1', 'network', null],
      ['not an address', 'network', null],
      ['https://openrouter.ai/api/v1', 'stopped', null],
    ];
    for (const [baseUrl, kind, headline] of cases) {
      const failure = describeFailure(new BackendError(kind, text), 'gpt-4o', serviceName(baseUrl));
      expect([baseUrl, kind, failure.headline]).toEqual([baseUrl, kind, headline]);
      expect(failure.text).toBe(text);
    }
    expect(describeFailure(new BackendError('network', text), 'gpt-4o').headline).toBeNull();
  });

  it.each<[string, unknown]>([
    // The cause is never read from the text, whatever the text looks like.
    ['a text that names a status', `HTTP status client error (401 Unauthorized) ${URL}: Incorrect API key provided`],
    ['a text that names a refused connection', "Failed to send request to OpenAI. Error: Couldn't connect to server"],
    ['a plain Error', new Error('Stopped')],
    ['not a text', { code: 1 }],
  ])('%s without a kind is no known cause', (_name, error) => {
    expect(describeFailure(error, 'gpt-4o')).toMatchObject({ kind: 'other', advice: null, action: null });
  });
});
