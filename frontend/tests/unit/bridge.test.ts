import { afterEach, describe, expect, it, vi } from 'vitest';
import { BackendError } from '../../src/backendError';
import { convertFileSrc, invoke, listen } from '../../src/bridge';

type Call = { id: number; cmd: string; args: Record<string, unknown> };

/** A relay stand-in: records each invoke and lets the test answer it. */
function fakeRelay() {
  const calls: Call[] = [];
  const onInvoke = (event: Event) => calls.push(JSON.parse((event as CustomEvent<string>).detail) as Call);
  document.addEventListener('notewick:invoke', onInvoke);
  const reply = (detail: unknown) =>
    document.dispatchEvent(new CustomEvent('notewick:reply', { detail: typeof detail === 'string' ? detail : JSON.stringify(detail) }));
  return { calls, reply, stop: () => document.removeEventListener('notewick:invoke', onInvoke) };
}

const emitEvent = (detail: unknown) => document.dispatchEvent(new CustomEvent('notewick:event', { detail }));

let relay = fakeRelay();
afterEach(() => {
  relay.stop();
  relay = fakeRelay();
});

describe('invoke', () => {
  it('sends a JSON string with a fresh id per call and resolves with the reply value', async () => {
    const a = invoke<string[]>('get_screenshot_files');
    const b = invoke('store_api_key', { apiKey: 'k' });
    expect(relay.calls).toHaveLength(2);
    const [first, second] = relay.calls;
    expect(first).toEqual({ id: first.id, cmd: 'get_screenshot_files', args: {} });
    expect(second.args).toEqual({ apiKey: 'k' });
    expect(second.id).not.toBe(first.id);
    relay.reply({ id: second.id, ok: true, value: null });
    relay.reply({ id: first.id, ok: true, value: ['/a.png'] });
    await expect(a).resolves.toEqual(['/a.png']);
    await expect(b).resolves.toBeNull();
  });

  it('rejects with the error text exactly', async () => {
    const call = invoke('image_to_notes', { apiKey: '', prompt: 'p', filePath: '/x.png' });
    relay.reply({ id: relay.calls[0].id, ok: false, value: 'Failed to parse response from OpenAI' });
    await expect(call).rejects.toBe('Failed to parse response from OpenAI');
  });

  it('rejects a failure that carries its kind with a BackendError whose text is the reply value', async () => {
    const text = 'Failed to send request to OpenAI. Error: the chat-completion service reported an error: no key';
    const known = invoke('generate_markup');
    const unknown = invoke('generate_markup');
    relay.reply({ id: relay.calls[0].id, ok: false, value: text, error: { kind: 'auth', message: text } });
    relay.reply({ id: relay.calls[1].id, ok: false, value: 'x', error: { kind: 'a-kind-from-later', message: 'x' } });
    const error = await known.catch((reason: unknown) => reason);
    expect(error).toBeInstanceOf(BackendError);
    expect(error).toMatchObject({ kind: 'auth', message: text });
    expect(String(error)).toBe(text); // what callers that show String(error) showed before
    await expect(unknown).rejects.toMatchObject({ kind: 'other', message: 'x' });
  });

  it('ignores malformed replies, unknown ids and a second reply to the same id', async () => {
    const call = invoke<number>('get_screenshot_shortcut');
    const { id } = relay.calls[0];
    relay.reply('not json');
    relay.reply({ id: String(id), ok: true, value: 1 });
    relay.reply({ id, value: 1 });
    relay.reply({ id: id + 1000, ok: true, value: 2 });
    document.dispatchEvent(new CustomEvent('notewick:reply', { detail: { id, ok: true, value: 3 } }));
    relay.reply([id, true]);
    relay.reply({ id, ok: true, value: 4 });
    relay.reply({ id, ok: false, value: 'late' });
    await expect(call).resolves.toBe(4);
  });
});

describe('listen', () => {
  it('delivers payloads of its event until unsubscribed, and survives bad messages and failing handlers', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seen: unknown[] = [];
    const failing = listen('on_screenshot', () => {
      throw new Error('handler bug');
    });
    const stop = listen<string>('on_screenshot', (path) => seen.push(path));
    emitEvent(JSON.stringify({ event: 'on_screenshot', payload: '/s/1.png' }));
    emitEvent(JSON.stringify({ event: 'other', payload: 'x' }));
    emitEvent('{broken');
    emitEvent({ event: 'on_screenshot', payload: 'object detail' });
    stop();
    failing();
    emitEvent(JSON.stringify({ event: 'on_screenshot', payload: '/s/2.png' }));
    expect(seen).toEqual(['/s/1.png']);
  });
});

describe('convertFileSrc', () => {
  it.each([
    ['/home/u/shots/2024-01-02_03-04-05.png', 'asset://localhost/%2Fhome%2Fu%2Fshots%2F2024-01-02_03-04-05.png'],
    ['/tmp/a b#?%.png', 'asset://localhost/%2Ftmp%2Fa%20b%23%3F%25.png'],
    ['/tmp/снимок.png', 'asset://localhost/%2Ftmp%2F%D1%81%D0%BD%D0%B8%D0%BC%D0%BE%D0%BA.png'],
  ])('encodes %s as one URI component', (path, url) => {
    expect(convertFileSrc(path)).toBe(url);
  });
});
