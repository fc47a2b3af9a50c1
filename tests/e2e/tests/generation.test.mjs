// The generation commands on the real binary, called through the page's bridge as the page calls
// them: an answer streamed into events, Stop, settings and results that outlive a restart, the
// model list of a keyless loopback service, and an exported page rendered by Chromium.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { MODEL_IDS, STREAMED_OBJECT, startFakeOpenAI } from '../../fake_openai/server.mjs';
import { appFolders, invoke, launchApp, startXvfb, tempDir, waitFor, withTimeout } from '../harness.mjs';

const SCREENSHOT_NAME = '2024-06-01_12-00-00.png';
const STREAMED_TEXT = '```json\n' + JSON.stringify(STREAMED_OBJECT) + '\n```';
const RED_500 = [239, 68, 68];

function writeScreenshot(file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('convert', ['-size', '120x80', 'xc:#2a9d8f', `PNG32:${file}`]);
}

// Starts a generation in the page and gathers its events; stops it after `stopAfterPieces` pieces
// when given. Resolves with the reply, the pieces and when each came (page clock, ms).
function generateInPage(driver, args, stopAfterPieces = null) {
  return withTimeout(
    driver.executeAsyncScript(
      function (args, stopAfter, done) {
        const started = performance.now();
        const pieces = [];
        const send = (cmd, callArgs) => {
          const id = `e2e-${Math.random()}`;
          document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id, cmd, args: callArgs }) }));
          return id;
        };
        const onEvent = (event) => {
          const { event: name, payload } = JSON.parse(event.detail);
          if (name !== 'generation_delta' || payload.generationId !== args.generationId) return;
          pieces.push({ text: payload.text, at: performance.now() - started });
          if (stopAfter !== null && pieces.length === stopAfter) {
            pieces.stopAt = performance.now() - started;
            send('stop_generation', { generationId: args.generationId });
          }
        };
        document.addEventListener('notewick:event', onEvent);
        const callId = send('generate_markup', args);
        document.addEventListener('notewick:reply', function onReply(event) {
          const reply = JSON.parse(event.detail);
          if (reply.id !== callId) return;
          document.removeEventListener('notewick:reply', onReply);
          document.removeEventListener('notewick:event', onEvent);
          done({ ok: reply.ok, value: reply.value, pieces, stopAt: pieces.stopAt ?? null, endedAt: performance.now() - started });
        });
      },
      args,
      stopAfterPieces,
    ),
    60000,
    'generate_markup',
  );
}

// Times one command through the bridge.
async function timed(driver, cmd, args) {
  const started = Date.now();
  const reply = await invoke(driver, cmd, args);
  return { ...reply, ms: Date.now() - started };
}

describe('generation commands', () => {
  let x;
  let fake;
  let folders;
  let app;
  let screenshot;

  before(async () => {
    x = await startXvfb();
    fake = await startFakeOpenAI();
    folders = appFolders();
    screenshot = path.join(folders.screenshots, SCREENSHOT_NAME);
    writeScreenshot(screenshot);
    app = await launchApp({ x, folders });
  });

  after(async () => {
    await app?.quit();
    await fake?.close();
    await x?.stop();
  });

  const generation = (id, extra = {}) => ({ filePath: screenshot, apiKey: 'sk-e2e', prompt: 'Build it', generationId: id, ...extra });

  async function useService(...fakeCase) {
    const stored = await invoke(app.driver, 'store_service_settings', { settings: { baseUrl: fake.baseUrl(...fakeCase) } });
    assert.deepEqual(stored, { ok: true, value: null });
  }

  test('an answer streamed over two seconds arrives in pieces long before the reply', async () => {
    await useService('stream', 2000);
    const result = await generateInPage(app.driver, generation('streamed'));
    assert.equal(result.ok, true, JSON.stringify(result.value));
    // The stream asks for the service's token counts, which come with the record.
    const { usage, ...record } = result.value;
    assert.deepEqual(record, STREAMED_OBJECT);
    assert.deepEqual(usage, { prompt_tokens: 1100, completion_tokens: Math.ceil(STREAMED_TEXT.length / 4) });
    assert.equal(result.pieces.map((p) => p.text).join(''), STREAMED_TEXT);
    assert.ok(result.pieces.length > 10, `${result.pieces.length} pieces`);
    assert.ok(result.endedAt - result.pieces[0].at > 1000, `first piece at ${result.pieces[0].at} ms, reply at ${result.endedAt} ms`);
    assert.equal(JSON.parse(fake.requests.at(-1).body).stream, true);
  });

  test('a service that ignores stream answers whole, as one piece', async () => {
    await useService('whole');
    const result = await generateInPage(app.driver, generation('whole', { imageSize: 512 }));
    assert.equal(result.ok, true, JSON.stringify(result.value));
    assert.deepEqual(result.value, STREAMED_OBJECT);
    assert.deepEqual(result.pieces.map((p) => p.text), [STREAMED_TEXT]);
  });

  test('Stop ends the transfer at once, twelve times over, and other commands still answer at once', async () => {
    await useService('stream', 20000);
    fake.reset();
    for (let i = 0; i < 12; i++) {
      const result = await generateInPage(app.driver, generation(`stopped-${i}`), 2);
      assert.deepEqual([result.ok, result.value], [false, 'Stopped']);
      assert.ok(result.endedAt - result.stopAt < 5000, `reply ${result.endedAt - result.stopAt} ms after Stop`);
    }
    await waitFor(() => fake.requests.length === 12 && fake.requests.every((r) => r.aborted), {
      timeout: 5000,
      what: 'the service to see every connection closed',
    });
    // Other kinds of work never waited on the network workers.
    const listing = await timed(app.driver, 'get_screenshot_files');
    assert.deepEqual(listing.value, [screenshot]);
    const capture = await timed(app.driver, 'screenshot', { coords: { origin: [0, 0], target: [10, 10] } });
    assert.ok(capture.ms < 3000, `screenshot answered after ${capture.ms} ms`);
    if (process.env.NOTEWICK_TEST_SECRET_SERVICE) {
      const store = await timed(app.driver, 'store_api_key', { apiKey: 'sk-after-stops' });
      assert.equal(store.ok, true, JSON.stringify(store.value));
      assert.ok(store.ms < 3000, `store_api_key answered after ${store.ms} ms`);
      await invoke(app.driver, 'store_api_key', { apiKey: '' });
    }
  });

  test('failures come back as texts the page can classify, without the key', async () => {
    const cases = [
      [['status', 401, '-', 'Incorrect API key provided'], /\(401 Unauthorized\) for url \(.*\): Incorrect API key provided$/],
      [['status', 404, '-', 'The model `gpt-4o` does not exist'], /\(404 Not Found\) .*: The model `gpt-4o` does not exist$/],
      [['status', 429], /\(429 Too Many Requests\)/],
      [['stream-length'], /^Failed to parse response from OpenAI: the answer was cut off at the model's token limit$/],
      [['prose'], /^The model gpt-4o answered in words, not code\. .*Its answer: I am sorry, but I cannot turn this picture into markup\.$/],
      [['key-in-reason'], /\(401 Unauthorized Authorization: Bearer \[redacted\]\)/],
    ];
    for (const [fakeCase, expected] of cases) {
      await useService(...fakeCase);
      const result = await generateInPage(app.driver, generation(`fails-${fakeCase[0]}`, { apiKey: 'sk-never-shown-42' }));
      assert.equal(result.ok, false, fakeCase.join('/'));
      assert.match(result.value, expected);
      assert.ok(!result.value.includes('sk-never-shown-42'), result.value);
    }
  });
});

describe('settings, results and exports across a restart', () => {
  let x;
  let fake;
  const folders = appFolders();
  const screenshot = path.join(folders.screenshots, SCREENSHOT_NAME);

  before(async () => {
    x = await startXvfb();
    fake = await startFakeOpenAI();
    writeScreenshot(screenshot);
  });

  after(async () => {
    await fake?.close();
    await x?.stop();
  });

  test('a keyless loopback service lists its models; settings and a result are there after a restart', async () => {
    const baseUrl = fake.baseUrl('models-no-auth');
    let app = await launchApp({ x, folders });
    try {
      const models = await invoke(app.driver, 'list_models', { baseUrl, apiKey: '' });
      assert.deepEqual(models, { ok: true, value: [...MODEL_IDS].sort() });
      const settings = { baseUrl, model: 'llava:13b', imageSize: 512 };
      assert.deepEqual(await invoke(app.driver, 'store_service_settings', { settings }), { ok: true, value: null });
      assert.deepEqual(await invoke(app.driver, 'store_result', { filePath: screenshot, markup: '<p>kept</p>' }), {
        ok: true,
        value: null,
      });
    } finally {
      await app.quit();
    }
    app = await launchApp({ x, folders });
    try {
      const loaded = await invoke(app.driver, 'load_service_settings');
      assert.deepEqual(loaded.value, {
        baseUrl,
        model: 'llava:13b',
        variantModels: [],
        imageSize: 512,
        maxOutputTokens: 16384,
        fromEnvironment: { baseUrl: false, model: false },
        notice: null,
      });
      assert.deepEqual(await invoke(app.driver, 'get_result_files'), { ok: true, value: [SCREENSHOT_NAME] });
      assert.deepEqual(await invoke(app.driver, 'load_result', { filePath: screenshot }), { ok: true, value: '<p>kept</p>' });
    } finally {
      await app.quit();
    }
  });

  test('a damaged settings file gives the defaults and a notice, and is kept aside', async () => {
    const file = path.join(folders.configHome, 'io.notewick.Notewick', 'settings.json');
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, '{"baseUrl": ');
    const app = await launchApp({ x, folders });
    try {
      // The page loads the settings at start: the notice is on screen, the file set aside.
      await waitFor(
        async () => (await app.driver.executeScript("const n = document.querySelector('.notice'); return n ? n.innerText : ''")).includes('settings.json.bad'),
        { what: 'the notice about the damaged settings file' },
      );
      assert.equal(fs.readFileSync(`${file}.bad`, 'utf8'), '{"baseUrl": ');
      const loaded = await invoke(app.driver, 'load_service_settings');
      assert.equal(loaded.value.baseUrl, 'https://api.openai.com/v1');
      assert.equal(loaded.value.model, 'gpt-4o');
      assert.equal(loaded.value.notice, null);
    } finally {
      await app.quit();
    }
  });

  test('an exported page renders offline in Chromium with the Tailwind colour of its markup', async () => {
    const out = path.join(tempDir(), 'export.html');
    const app = await launchApp({ x, folders, env: { NOTEWICK_TEST_SAVE_PATH: out } });
    try {
      const markup = '<div class="bg-red-500 w-screen h-screen"></div>';
      const title = 'A red <page> & "more"';
      const exported = await invoke(app.driver, 'export_result', { markup, suggestedName: SCREENSHOT_NAME, title });
      assert.deepEqual(exported, { ok: true, value: out });
    } finally {
      await app.quit();
    }
    const page = fs.readFileSync(out, 'utf8');
    assert.match(page, /^<!doctype html>/);
    assert.match(page, /<title>A red &lt;page&gt; &amp; &quot;more&quot;<\/title>/);
    assert.ok(!/<script[^>]+src=/.test(page), 'the page loads no script from elsewhere');
    const shot = path.join(tempDir(), 'rendered.png');
    execFileSync('chromium', ['--headless', '--no-sandbox', '--disable-gpu', `--user-data-dir=${tempDir()}`,
      '--window-size=200,150', `--screenshot=${shot}`, `file://${out}`], { stdio: 'ignore', timeout: 60000 });
    const pixel = execFileSync('convert', [shot, '-crop', '1x1+100+75', '-depth', '8', 'rgb:-']);
    assert.deepEqual([...pixel], RED_500);
  });
});
