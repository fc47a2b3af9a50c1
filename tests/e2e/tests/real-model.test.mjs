// A real vision model behind a real OpenAI-style server (transformers serve, SmolVLM-256M on the
// CPU), met through the real binary as a user meets it: the model list from the server, a
// screenshot and Enter, the model's own tokens streaming into the editor, a page in the preview
// and its score; Stop in the middle of an answer; and the result there again after a restart.
// The output cap is small (a 2-core machine writes a few tokens a second), so the page is the
// start of what the model would write, kept with the app's notice that it reached the cap.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { appFolders, IDENTIFIER, invoke, js, launchApp, panelShown, sleep, startXvfb, waitFor, withTimeout } from '../harness.mjs';
import { modelServerInstalled, SMALL_VISION_MODEL, startModelServer } from '../model-server.mjs';
import { renderPage } from '../render-page.mjs';

const skip = !process.env.NOTEWICK_TEST_SECRET_SERVICE
  ? 'needs the throw-away secret service (source tests/support/start-secret-service.sh in a dbus-run-session)'
  : !modelServerInstalled() && !process.env.NOTEWICK_MODEL_VENV
    ? 'needs the model server: scripts/model-server.sh prepare (scripts/test.sh runs it)'
    : false;

const SHOT_NAME = '2024-08-01_09-00-00.png';
const OUTPUT_CAP = 200;
const SIGN_IN = `
<div class="min-h-screen bg-gray-100 flex items-center justify-center">
  <div class="w-80 bg-white rounded-lg shadow p-6">
    <h1 class="text-xl font-bold text-gray-900 mb-4">Sign in</h1>
    <label class="block text-sm text-gray-700 mb-1">Email</label>
    <input type="email" class="w-full border border-gray-300 rounded px-3 py-2 mb-3" placeholder="you@example.com">
    <button class="w-full bg-indigo-600 text-white font-semibold rounded py-2">Sign in</button>
  </div>
</div>`;

const editorText = (driver) =>
  js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText.replace(/\\n$/, '') : null");
const streaming = (driver) => js(driver, "return !!document.querySelector('.results-progress')");
const noticeText = (driver) => js(driver, "const n = document.querySelector('.notice-text'); return n ? n.innerText : null");
const matchScore = async (driver) => {
  const found = (await js(driver, 'return document.body.innerText')).match(/Match (\d+)%/);
  return found ? Number(found[1]) : null;
};

async function pressOnPage(driver, key) {
  await js(driver, 'document.activeElement && document.activeElement.blur()');
  await withTimeout(driver.findElement(By.css('body')).sendKeys(key), 10000, 'key press');
}

async function openPreview(driver) {
  if ((await panelShown(driver)) === 'screenshot-preview') return;
  const entry = await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button')))[0], { what: 'a list entry' });
  await withTimeout(entry.click(), 10000, 'click list entry');
  await waitFor(async () => ['screenshot-preview', 'present-notes'].includes(await panelShown(driver)), { what: 'a panel' });
  if ((await panelShown(driver)) === 'present-notes') await pressOnPage(driver, 'b');
  await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel' });
}

// Keeps a grab of the X screen beside the test's folders (and in docs/pictures when asked).
function grab(x, folders, name) {
  const file = path.join(folders.base, name);
  try {
    execFileSyncQuiet('import', ['-window', 'root', file], x.env);
    if (process.env.NOTEWICK_KEEP_PICTURES) fs.copyFileSync(file, path.join(process.env.NOTEWICK_KEEP_PICTURES, name));
  } catch {} // a picture to look at, not a check
  return file;
}

function execFileSyncQuiet(command, args, env) {
  execFileSync(command, args, { env: { ...process.env, ...env }, stdio: 'ignore', timeout: 15000 });
}

describe('a real vision model through the real binary', { skip, timeout: 20 * 60 * 1000 }, () => {
  let x;
  let server;
  let app;
  const folders = appFolders();
  const settingsFile = path.join(folders.configHome, IDENTIFIER, 'settings.json');
  const timings = {};

  before(async () => {
    const started = Date.now();
    server = await startModelServer({ model: SMALL_VISION_MODEL, threads: Number(process.env.NOTEWICK_MODEL_THREADS ?? 2) });
    timings.serverStartMs = Date.now() - started;
    fs.mkdirSync(folders.screenshots, { recursive: true });
    renderPage(SIGN_IN, path.join(folders.screenshots, SHOT_NAME), { width: 640, height: 400 });
    fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
    fs.writeFileSync(
      settingsFile,
      JSON.stringify({ baseUrl: server.baseUrl, model: SMALL_VISION_MODEL, imageSize: 512, maxOutputTokens: OUTPUT_CAP }),
    );
    x = await startXvfb();
    app = await launchApp({ x, folders });
  });

  after(async () => {
    await app?.quit();
    await server?.close();
    await x?.stop();
    process.stdout.write(`# real model timings: ${JSON.stringify(timings)}\n`);
  });

  test('the settings list the models the real server serves', async () => {
    const { driver } = app;
    const listed = await invoke(driver, 'list_models', { baseUrl: server.baseUrl, apiKey: '' });
    assert.equal(listed.ok, true, JSON.stringify(listed.value));
    assert.deepEqual(listed.value, [SMALL_VISION_MODEL]);
    // As the user sees them: the settings panel offers the server's model by name.
    await withTimeout(driver.findElement(By.css('.settings-gear')).click(), 10000, 'open settings');
    const offered = await waitFor(
      async () => {
        // The model field's list opens from its button.
        await js(driver, "if (!document.getElementById('service-models')) document.querySelector('.model-combo-toggle:not(:disabled)')?.click()");
        const ids = await js(driver, "return [...document.querySelectorAll('#service-models [role=option]')].map((o) => o.textContent)");
        return ids?.length ? ids : null;
      },
      { timeout: 20000, what: 'the model list in the settings panel' },
    );
    assert.deepEqual(offered, [SMALL_VISION_MODEL]);
    await sleep(1000); // the window has painted the panel
    grab(x, folders, 'real-model-settings.png');
  });

  test("Enter streams the model's own tokens into the editor; the preview shows the page and it is scored", async () => {
    const { driver } = app;
    await openPreview(driver);
    const started = Date.now();
    await pressOnPage(driver, Key.ENTER);
    // Markup on screen while the answer still streams: the model's tokens, as they come.
    const partial = await waitFor(
      async () => {
        const text = await editorText(driver);
        return text && text.includes('<') && (await streaming(driver)) ? text : null;
      },
      { timeout: 240000, interval: 100, what: 'streamed markup in the editor' },
    );
    timings.firstMarkupMs = Date.now() - started;
    grab(x, folders, 'real-model-streaming.png');
    await waitFor(async () => !(await streaming(driver)), { timeout: 300000, interval: 250, what: 'the answer to end' });
    timings.generationMs = Date.now() - started;
    const markup = await editorText(driver);
    assert.ok(markup.length >= partial.length, `final ${markup.length} characters after ${partial.length} streamed`);
    // Whatever document the model wrote, the editor holds what the preview can use.
    assert.doesNotMatch(markup, /<\/?(html|head|body)[\s>]/i, markup);
    assert.doesNotMatch(markup, /cdn\.|tailwind\.min\.css/i, markup);
    const notice = await noticeText(driver);
    assert.ok(notice === null || /output cap of 200 tokens|repeat itself/.test(notice), `notice: ${notice}`);

    // The preview draws it: elements in its body, styled by the preview's own Tailwind.
    const drawn = await waitFor(
      async () => {
        const reply = await invoke(driver, 'evaluate_in_preview', {
          script: 'return { elements: document.body.querySelectorAll("*").length, html: document.body.innerHTML.length, tailwind: !!document.querySelector("style") }',
        });
        return reply.ok && reply.value.elements > 0 ? reply.value : null;
      },
      { timeout: 20000, what: 'the page in the preview' },
    );
    assert.ok(drawn.html > 0, JSON.stringify(drawn));
    fs.writeFileSync(path.join(folders.base, 'real-model-answer.html'), markup);
    // A score of 0 is a score: waited for as a record, since waitFor takes 0 for "not yet".
    const { score } = await waitFor(
      async () => {
        const found = await matchScore(driver);
        return found === null ? null : { score: found };
      },
      { timeout: 60000, interval: 250, what: 'the score' },
    );
    assert.ok(score >= 0 && score <= 100, `score ${score}`);
    timings.score = score;
    grab(x, folders, 'real-model-result.png');
  });

  const keptResult = async () => {
    const reply = await invoke(app.driver, 'load_result', { filePath: path.join(folders.screenshots, SHOT_NAME) });
    assert.equal(reply.ok, true, JSON.stringify(reply.value));
    return reply.value;
  };

  test('Stop in the middle of a real answer ends it and keeps the result there was', async () => {
    const { driver } = app;
    const before = await editorText(driver);
    assert.equal(await keptResult(), before);
    await openPreview(driver);
    await pressOnPage(driver, Key.ENTER);
    await waitFor(async () => (await streaming(driver)) && (await editorText(driver))?.includes('<'), {
      timeout: 240000,
      interval: 100,
      what: 'the second answer streaming',
    });
    const stopAt = Date.now();
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Stop']")).click(), 10000, 'Stop');
    await waitFor(async () => (await noticeText(driver)) === 'Stopped', { timeout: 8000, what: 'the Stopped notice' });
    timings.stopMs = Date.now() - stopAt;
    assert.equal(await streaming(driver), false);
    assert.equal(await panelShown(driver), 'screenshot-preview');
    assert.equal(await keptResult(), before);
  });

  test('after a restart the kept result of the real answer is there', async () => {
    const kept = await keptResult();
    assert.ok(kept.includes('<'), kept);
    await app.quit();
    app = await launchApp({ x, folders });
    const { driver } = app;
    await waitFor(async () => (await panelShown(driver)) === 'present-notes', { what: 'results panel after restart' });
    const entry = await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button')))[0], { what: 'a list entry' });
    await withTimeout(entry.click(), 10000, 'click list entry');
    await waitFor(async () => (await editorText(driver)) === kept, { timeout: 15000, what: 'the kept markup' });
  });
});
