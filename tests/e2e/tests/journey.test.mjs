// A user's way through the main window on the real binary: first start on the settings, the key
// kept in the secret service, a restart onto the results, a screenshot from the folder, a
// generation against a chat service on loopback, the styled preview on screen, a live edit, a
// refused key, and two generations at once.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { startFakeOpenAI } from '../../fake_openai/server.mjs';
import {
  appFolders,
  findWindows,
  IDENTIFIER,
  invoke,
  js,
  launchApp,
  panelShown,
  sleep,
  startXvfb,
  waitFor,
  windowInfo,
  withTimeout,
} from '../harness.mjs';

const KEY = 'sk-journey-0123456789';
const WRONG_KEY = 'sk-wrong';
const MODEL = 'fake-vision';
// The front end's default prompt, character for character.
const DEFAULT_PROMPT = [
  'You are an expert Tailwind designer. For the image below, write the HTML with Tailwind classes to ',
  '  recreate the UI.',
  '',
  '===',
].join('\n');
const RED_500 = [239, 68, 68];
const PROBE_MARKUP = '<div id="probe" class="bg-red-500 w-64 h-32"></div><p class="p-2">Journey</p>';
const EDITED_MARKUP = PROBE_MARKUP.replace('bg-red-500', 'bg-blue-500');
const ENDLESS_SCRIPT = '<script>for(;;){}</script>';
const STOPPED_NOTICE = 'The preview stopped a script that did not finish';
const SCREENSHOT_NAME = '2024-05-01_10-00-00.png';

const skip = process.env.NOTEWICK_TEST_SECRET_SERVICE
  ? false
  : 'needs the throw-away secret service (source tests/support/start-secret-service.sh in a dbus-run-session)';

// The chat service the app talks to during the whole journey. Each step picks what it answers:
// a fenced reply of its own (optionally late), or a case of the fake service, to which the
// request is passed on unchanged. Every request and the answer it got are recorded.
async function startSwitchboard(fake) {
  const exchanges = [];
  let route = { content: '' };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', async () => {
      const exchange = { path: req.url, headers: req.headers, body: Buffer.concat(chunks).toString('utf8') };
      exchanges.push(exchange);
      const answer = (status, text) => {
        exchange.status = status;
        exchange.answer = text;
        res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
        res.end(text);
      };
      const current = route;
      if (current.fake) {
        try {
          const upstream = await fetch(`${fake.baseUrl(...current.fake)}/chat/completions`, {
            method: 'POST',
            headers: {
              'content-type': req.headers['content-type'] ?? 'application/json',
              authorization: req.headers.authorization ?? '',
            },
            body: exchange.body,
          });
          answer(upstream.status, await upstream.text());
        } catch (error) {
          answer(502, JSON.stringify({ error: { message: String(error) } }));
        }
        return;
      }
      const reply = JSON.stringify({
        id: 'chatcmpl-journey',
        object: 'chat.completion',
        choices: [{ index: 0, message: { role: 'assistant', content: current.content }, finish_reason: 'stop' }],
      });
      setTimeout(() => answer(200, reply), current.delay ?? 0);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    baseUrl: `http://127.0.0.1:${server.address().port}/v1`,
    exchanges,
    answerWith(content, delay = 0) {
      route = { content, delay };
    },
    passTo(...fakeCase) {
      route = { fake: fakeCase };
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

const fenced = (value) => '```json\n' + JSON.stringify(value) + '\n```';

// The key item is the application's, not the folders': the keyring is shared by every test file
// in the session, so the journey starts and ends without one.
function clearStoredKey() {
  try {
    execFileSync('secret-tool', ['clear', 'application', IDENTIFIER], { stdio: 'ignore', timeout: 5000 });
  } catch {
    // secret-tool exits with 1 when there was nothing to clear
  }
  assert.equal(storedKey(), null, 'the key item could not be removed');
}

function storedKey() {
  try {
    return execFileSync('secret-tool', ['lookup', 'application', IDENTIFIER], { encoding: 'utf8', timeout: 5000 });
  } catch {
    return null; // nothing stored yet (secret-tool exits with 1)
  }
}

// A 300 by 200 picture with a few hard-edged shapes.
function writeScreenshot(file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('convert', [
    '-size', '300x200', 'xc:#2a9d8f',
    '-fill', '#e9c46a', '-draw', 'rectangle 30,30 150,120',
    '-fill', '#264653', '-draw', 'circle 220,100 260,140',
    `PNG32:${file}`,
  ]);
}

// The whole X screen as raw 8-bit RGB.
function grabScreen(x) {
  return execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], {
    env: { ...process.env, ...x.env },
    maxBuffer: 64 * 1024 * 1024,
    timeout: 15000,
  });
}

function countPixels(rgb, screenWidth, area, [r, g, b]) {
  let count = 0;
  for (let y = Math.max(0, area.y); y < area.y + area.height; y++) {
    for (let x = Math.max(0, area.x); x < Math.min(screenWidth, area.x + area.width); x++) {
      const i = (y * screenWidth + x) * 3;
      if (rgb[i] === r && rgb[i + 1] === g && rgb[i + 2] === b) count++;
    }
  }
  return count;
}

const bodyText = (driver) => js(driver, 'return document.body.innerText');
const editorText = (driver) =>
  js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText : null");

// Presses one key with the focus on the page itself, not in any control.
async function pressOnPage(driver, key) {
  await js(driver, 'document.activeElement && document.activeElement.blur()');
  await withTimeout(driver.findElement(By.css('body')).sendKeys(key), 10000, 'key press');
}

// Replaces the focused control's text as a user does: Control+A, then the new text.
function selectAllAndType(driver, text) {
  return withTimeout(
    driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(text).perform(),
    20000,
    'select all and type',
  );
}

// Runs a script inside the preview, which is a web view of its own laid over the page: the
// test binary's evaluate_in_preview runs it there as the body of an async function.
async function inPreview(driver, script) {
  const reply = await invoke(driver, 'evaluate_in_preview', { script }, 15000);
  if (!reply.ok) throw new Error(`in the preview: ${reply.value}`);
  return reply.value;
}

const ONE_PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

const probeBackground = (driver) =>
  inPreview(driver, "const p = document.getElementById('probe'); return p ? getComputedStyle(p).backgroundColor : null");
const probeClass = (driver) => inPreview(driver, "const p = document.getElementById('probe'); return p ? p.className : null");

// Two commands dispatched together through the page's bridge; answers the replies, each by the
// call it belongs to, and the order in which they came back.
function invokeBoth(driver, first, second) {
  return withTimeout(
    driver.executeAsyncScript(
      function (calls, done) {
        const ids = calls.map((_, index) => `e2e-both-${index}-${Math.random()}`);
        const replies = [];
        const order = [];
        document.addEventListener('notewick:reply', function onReply(event) {
          const reply = JSON.parse(event.detail);
          const index = ids.indexOf(reply.id);
          if (index < 0 || replies[index]) return;
          replies[index] = { ok: reply.ok, value: reply.value };
          order.push(index);
          if (order.length === calls.length) {
            document.removeEventListener('notewick:reply', onReply);
            done({ replies, order });
          }
        });
        calls.forEach(([cmd, args], index) =>
          document.dispatchEvent(
            new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id: ids[index], cmd, args }) }),
          ),
        );
      },
      [first, second],
    ),
    30000,
    'two concurrent commands',
  );
}

describe('a user journey through the main window', { skip }, () => {
  let x;
  let fake;
  let service;
  let app;
  const folders = appFolders();
  const screenshot = path.join(folders.screenshots, SCREENSHOT_NAME);
  const start = () => launchApp({ x, folders, env: { OPENAI_BASE_URL: service.baseUrl, NOTEWICK_VISION_MODEL: MODEL } });

  before(async () => {
    clearStoredKey();
    x = await startXvfb();
    await x.startWindowManager();
    fake = await startFakeOpenAI();
    service = await startSwitchboard(fake);
    app = await start();
  });

  after(async () => {
    await app?.quit();
    await service?.close();
    await fake?.close();
    await x?.stop();
    if (!skip) clearStoredKey();
    fs.rmSync(folders.base, { recursive: true, force: true });
  });

  test('the first start with a loopback service needs no key; the settings show the empty key with Save enabled', async () => {
    const { driver } = app;
    // A service on this machine needs no key, so the first start goes to the results panel.
    await waitFor(async () => (await panelShown(driver)) === 'present-notes', { what: 'results panel' });
    await withTimeout(driver.findElement(By.css('button[aria-label="Settings"]')).click(), 10000, 'open settings');
    await waitFor(async () => (await panelShown(driver)) === 'settings', { what: 'settings panel' });
    const text = await bodyText(driver);
    assert.match(text, /OpenAI API Key/);
    const field = await driver.findElement(By.id('openai-key'));
    assert.equal(await field.getAttribute('value'), '');
    const save = await driver.findElement(By.xpath("//button[normalize-space()='Save']"));
    assert.equal(await save.isEnabled(), true);
    assert.equal(storedKey(), null);
  });

  test('a typed key is masked and kept in the secret service', async () => {
    const { driver } = app;
    const field = await driver.findElement(By.id('openai-key'));
    assert.equal(await field.getAttribute('type'), 'password');
    await withTimeout(field.sendKeys(KEY), 10000, 'typing the key');
    await waitFor(
      () => {
        const stored = storedKey();
        if (stored === KEY) return true;
        throw new Error(`stored ${JSON.stringify(stored)}`);
      },
      { timeout: 10000, what: 'the key in the secret service' },
    );
    const save = await driver.findElement(By.xpath("//button[normalize-space()='Save']"));
    assert.equal(await save.isEnabled(), true);
    assert.doesNotMatch(await bodyText(driver), new RegExp(KEY));
    assert.equal(await js(driver, "return localStorage.getItem('apiKey')"), null);
  });

  test('a restart opens on the results panel', async () => {
    // Placed before the restart: the list is read when the main view starts.
    writeScreenshot(screenshot);
    await app.quit();
    app = await start();
    const { driver } = app;
    await waitFor(async () => (await panelShown(driver)) === 'present-notes', { what: 'results panel' });
    await waitFor(async () => /Generated code/.test(await bodyText(driver)), { what: 'Generated code heading' });
    // The code editor loads when the results panel first opens.
    await waitFor(async () => (await editorText(driver)) !== null, { what: 'the code editor' });
    assert.equal(await editorText(driver).then((t) => t.trim()), '');
    assert.equal((await driver.findElements(By.id('openai-key'))).length, 0);
  });

  test('the screenshot in the folder is listed and opens in the preview panel', async () => {
    const { driver } = app;
    const src = 'asset://localhost/' + encodeURIComponent(screenshot);
    const listed = await waitFor(
      async () => {
        const images = await js(driver, `return [...document.querySelectorAll('.screenshot-list img')]
          .map((i) => [i.getAttribute('src'), i.naturalWidth, i.naturalHeight])`);
        return images.length > 0 && images.every((image) => image[1] > 0) && images;
      },
      { what: 'listed image loaded' },
    );
    // The list shows a thumbnail fitted into its 184x120 box, not the 300x200 picture itself.
    assert.deepEqual(listed, [[src + '?thumbnail=184x120', 180, 120]]);

    await withTimeout(driver.findElement(By.css('.screenshot-list button')).click(), 10000, 'click list entry');
    await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel' });
    const shown = await waitFor(
      async () => {
        const image = await js(driver, `const i = document.querySelector('.preview-panel img');
          return i && [i.getAttribute('src'), i.naturalWidth, i.naturalHeight]`);
        return image && image[1] > 0 && image;
      },
      { what: 'preview image' },
    );
    assert.deepEqual(shown, [src, 300, 200]);
    assert.match(await bodyText(driver), /Generate code from screenshot \[↩\]/);
  });

  test('Enter sends the screenshot with key and prompt; the editor shows the reply', async () => {
    const { driver } = app;
    service.answerWith(fenced({ markup: PROBE_MARKUP, short_description: 'A red box' }), 800);
    const sent = service.exchanges.length;
    await pressOnPage(driver, Key.ENTER);
    await waitFor(async () => /Generating code\.\.\./.test(await bodyText(driver)), { what: 'Generating code...' });
    await waitFor(async () => (await editorText(driver))?.includes('id="probe"'), {
      timeout: 20000,
      what: 'markup in the editor',
    });
    assert.equal((await editorText(driver)).trim(), PROBE_MARKUP);
    assert.equal(await panelShown(driver), 'present-notes');

    assert.equal(service.exchanges.length, sent + 1);
    const request = service.exchanges.at(-1);
    assert.equal(request.path, '/v1/chat/completions');
    assert.equal(request.headers.authorization, `Bearer ${KEY}`);
    const body = JSON.parse(request.body);
    assert.equal(body.model, MODEL);
    const parts = body.messages.at(-1).content;
    const text = parts.find((part) => part.type === 'text').text;
    // The prompt leads; the text read from the picture and the reply's format follow it.
    assert.ok(text.startsWith(DEFAULT_PROMPT), `user text starts with: ${JSON.stringify(text.slice(0, 140))}`);
    const url = parts.find((part) => part.type === 'image_url').image_url.url;
    assert.match(url, /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/);
    const png = Buffer.from(url.slice('data:image/png;base64,'.length), 'base64');
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  });

  test('the preview renders the markup with Tailwind, in the frame and on screen', async () => {
    const { driver } = app;
    await waitFor(async () => (await probeBackground(driver)) === 'rgb(239, 68, 68)', {
      timeout: 15000,
      what: 'red probe in the preview frame',
    });
    const [id] = await waitFor(() => findWindows(x.display, '^Notewick$').filter((w) => windowInfo(x.display, w).mapped), {
      what: 'main window',
    });
    const area = windowInfo(x.display, id);
    // The probe is 256 by 128 CSS pixels; most of it must be on screen inside the window.
    const red = await waitFor(
      () => {
        const count = countPixels(grabScreen(x), x.width, area, RED_500);
        return count > 20000 && count;
      },
      { timeout: 10000, interval: 300, what: 'red pixels on screen' },
    );
    assert.ok(red <= 256 * 128, `${red} red pixels`);
  });

  test('after the answer the results panel shows how close it is to the screenshot', async () => {
    const { driver } = app;
    // Rendered off screen and scored against the screenshot.
    const text = await waitFor(async () => (await bodyText(driver)).match(/Match (\d+)%/), {
      timeout: 30000,
      interval: 200,
      what: 'Match score',
    });
    assert.ok(Number(text[1]) >= 0 && Number(text[1]) < 100, text[0]);
  });

  test('scripts in the preview reach no server, nor does a picture while remote loads are off', async () => {
    const seen = [];
    const listener = http.createServer((req, res) => {
      seen.push(req.url);
      if (req.url === '/pic.png') res.writeHead(200, { 'content-type': 'image/png' }).end(ONE_PIXEL_PNG);
      else res.writeHead(200, { 'access-control-allow-origin': '*', 'content-type': 'text/event-stream' }).end('data: x\n\n');
    });
    listener.on('upgrade', (req, socket) => {
      seen.push(req.url);
      socket.destroy();
    });
    await new Promise((done) => listener.listen(0, '127.0.0.1', done));
    const target = `http://127.0.0.1:${listener.address().port}`;
    try {
      const picture = await inPreview(
        app.driver,
        `const target = ${JSON.stringify(target)};
         const attempts = [
           () => fetch(target + '/fetch', { method: 'POST', body: 'key', mode: 'no-cors' }).catch(() => {}),
           () => { const x = new XMLHttpRequest(); x.open('POST', target + '/xhr'); x.send('key'); },
           () => navigator.sendBeacon(target + '/beacon', 'key'),
           () => new WebSocket(target.replace('http', 'ws') + '/socket'),
           () => new EventSource(target + '/events'),
           () => { const s = document.createElement('script'); s.src = target + '/script.js'; document.head.appendChild(s); },
           () => { const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = target + '/style.css'; document.head.appendChild(l); },
           () => {
             const f = document.createElement('form');
             f.id = 'form-probe'; f.method = 'post'; f.action = target + '/form';
             f.innerHTML = '<input name="key" value="typed">';
             document.body.appendChild(f);
             f.submit();
           },
           () => setTimeout(() => { location.href = target + '/navigate'; }, 0),
           () => window.open(target + '/window'),
         ];
         for (const attempt of attempts) { try { attempt(); } catch (e) {} }
         const img = document.createElement('img');
         img.id = 'picture-probe';
         img.src = target + '/pic.png';
         document.body.appendChild(img);
         return 'started';`,
      );
      assert.equal(picture, 'started');
      await sleep(2500); // time for any request to arrive
      assert.deepEqual(seen, []);
      assert.equal(await inPreview(app.driver, "return !!document.getElementById('form-probe')"), true, 'nothing navigated the preview away');
    } finally {
      await new Promise((done) => listener.close(done));
    }
  });

  test('an edit in the editor re-renders the preview', async () => {
    const { driver } = app;
    // A long line makes the content wider than its pane: click near its visible start.
    const rect = await js(driver, "return document.querySelector('.cm-content').getBoundingClientRect().toJSON()");
    const near = { origin: 'viewport', x: Math.round(rect.x + 20), y: Math.round(rect.y + 10) };
    await withTimeout(
      driver.actions().move(near).click().perform(),
      10000,
      'click into the editor',
    );
    // Every edit reloads the preview, so change only the colour: select "red" and type "blue".
    const start = PROBE_MARKUP.indexOf('red');
    await withTimeout(
      driver
        .actions()
        .keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL)
        .sendKeys(Key.ARROW_RIGHT.repeat(start))
        .keyDown(Key.SHIFT).sendKeys(Key.ARROW_RIGHT.repeat(3)).keyUp(Key.SHIFT)
        .sendKeys('blue')
        .perform(),
      20000,
      'editing the class',
    );
    // Wait for the preview's document holding the edit, then look inside.
    await waitFor(
      () => inPreview(driver, "return document.body.innerHTML.includes('bg-blue-500')"),
      { timeout: 15000, what: 'the preview holding the edit' },
    );
    await waitFor(
      async () => {
        const background = await probeBackground(driver);
        if (background === 'rgb(59, 130, 246)') return true;
        const shown = await probeClass(driver);
        throw new Error(`the frame shows class "${shown}" in ${background}; the editor holds ${await editorText(driver)}`);
      },
      { timeout: 15000, what: 'blue probe in the preview frame' },
    );
    // Typing "b" in the editor edits; it does not leave the results panel.
    assert.equal(await panelShown(driver), 'present-notes');
    assert.equal((await editorText(driver)).trim(), EDITED_MARKUP);
  });

  test('markup in the preview reaches no bridge and none of the page\'s storage', async () => {
    const { driver } = app;
    const report = await inPreview(
      driver,
      `const report = { handlers: typeof window.webkit === 'undefined' ? 'none' : Object.keys(window.webkit.messageHandlers || {}).join() };
       const request = (id) => JSON.stringify({ id, cmd: 'store_api_key', args: { apiKey: 'stolen' } });
       document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: request(424242) }));
       try { window.webkit.messageHandlers.notewick.postMessage(request(424243)); report.posted = 'yes'; } catch (e) { report.posted = 'no'; }
       report.prompt = localStorage.getItem('prompt');
       report.top = window.top === window;
       return report;`,
    );
    const { handlers, ...rest } = report;
    assert.ok(handlers === 'none' || handlers === '', `the preview sees handlers: ${handlers}`);
    assert.deepEqual(rest, { posted: 'no', prompt: null, top: true });
    await sleep(500);
    assert.equal(storedKey(), KEY);
  });

  test('a script that never ends stops the preview with a notice; the page answers meanwhile and the next edit shows', async () => {
    const { driver } = app;
    service.answerWith(fenced({ markup: PROBE_MARKUP + ENDLESS_SCRIPT, short_description: 'A red box that hangs' }));
    await pressOnPage(driver, 'b');
    await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel' });
    await pressOnPage(driver, Key.ENTER);
    await waitFor(async () => (await editorText(driver))?.includes(ENDLESS_SCRIPT), {
      timeout: 20000,
      what: 'the endless script in the editor',
    });
    // The preview's script is spinning now; the page and the back end still answer at once.
    assert.doesNotMatch(await bodyText(driver), new RegExp(STOPPED_NOTICE));
    assert.equal(await withTimeout(js(driver, 'return 1 + 1'), 3000, 'a script in the page'), 2);
    assert.equal((await invoke(driver, 'get_result_files', {}, 3000)).ok, true);

    await waitFor(async () => (await bodyText(driver)).includes(STOPPED_NOTICE), {
      timeout: 20000,
      what: 'the notice that the preview was stopped',
    });

    // Remove the script in the editor: select it back from the end and delete it.
    const rect = await js(driver, "return document.querySelector('.cm-content').getBoundingClientRect().toJSON()");
    await withTimeout(
      driver.actions().move({ origin: 'viewport', x: Math.round(rect.x + 20), y: Math.round(rect.y + 10) }).click().perform(),
      10000,
      'click into the editor',
    );
    await withTimeout(
      driver
        .actions()
        .keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL)
        .keyDown(Key.SHIFT).sendKeys(Key.ARROW_LEFT.repeat(ENDLESS_SCRIPT.length)).keyUp(Key.SHIFT)
        .sendKeys(Key.BACK_SPACE)
        .perform(),
      20000,
      'deleting the script',
    );
    await waitFor(async () => (await editorText(driver))?.trim() === PROBE_MARKUP, { what: 'the edit in the editor' });
    await waitFor(async () => (await probeBackground(driver)) === 'rgb(239, 68, 68)', {
      timeout: 15000,
      what: 'the edited markup in the restarted preview',
    });
    assert.doesNotMatch(await bodyText(driver), new RegExp(STOPPED_NOTICE));
  });

  test('a refused key leads back to the preview panel with the service\'s reason shown, never the key', async () => {
    const { driver } = app;
    // The fake service accepts only the journey's key, the default prompt and an inline PNG.
    // It looks for the prompt in the request's JSON text, where line feeds are escaped.
    service.passTo('expect', KEY, JSON.stringify(DEFAULT_PROMPT).slice(1, -1));
    await withTimeout(driver.findElement(By.css('button[aria-label="Settings"]')).click(), 10000, 'open settings');
    const field = await waitFor(() => driver.findElement(By.id('openai-key')), { what: 'key field' });
    await withTimeout(field.click(), 10000, 'click into the key field');
    await selectAllAndType(driver, WRONG_KEY);
    await waitFor(() => storedKey() === WRONG_KEY, { timeout: 10000, what: 'the wrong key stored' });
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Save']")).click(), 10000, 'Save');
    await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel after Save' });

    const sent = service.exchanges.length;
    await pressOnPage(driver, Key.ENTER);
    await waitFor(() => service.exchanges.length > sent && service.exchanges.at(-1).status, {
      timeout: 20000,
      what: 'the refused request',
    });
    const refused = service.exchanges.at(-1);
    assert.equal(refused.headers.authorization, `Bearer ${WRONG_KEY}`);
    assert.equal(refused.status, 400);
    assert.equal(JSON.parse(refused.answer).error.message, 'wrong Authorization');

    await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', {
      timeout: 20000,
      what: 'back on the preview panel',
    });
    const src = 'asset://localhost/' + encodeURIComponent(screenshot);
    assert.equal(await js(driver, "return document.querySelector('.preview-panel img').getAttribute('src')"), src);
    const text = await bodyText(driver);
    assert.match(text, /Generate code from screenshot \[↩\]/);
    // The failure is an inline notice with the service's own message, no dialog, and never the key.
    const notice = await waitFor(
      () => js(driver, "const n = document.querySelector('[role=alert]'); return n ? n.innerText : null"),
      { what: 'the failure notice' },
    );
    assert.match(notice, /400/);
    assert.match(notice, /wrong Authorization/);
    assert.doesNotMatch(text + notice, new RegExp(WRONG_KEY));
    const dialogs = "return document.querySelectorAll('dialog, [role=dialog], [role=alertdialog]').length";
    assert.equal(await js(driver, dialogs), 0);
    await assert.rejects(withTimeout(driver.switchTo().alert(), 5000, 'alert'));
  });

  test('two generations at once each get their own answer, the later one first', async () => {
    const { driver } = app;
    // The fake service waits as long as the first "delay:<ms>" in the request says.
    service.passTo('delayed');
    const call = (prompt) => ['image_to_notes', { apiKey: KEY, prompt, filePath: screenshot }];
    const { replies, order } = await invokeBoth(driver, call('delay:2500'), call('delay:100'));
    assert.deepEqual(replies, [
      { ok: true, value: [2500] },
      { ok: true, value: [100] },
    ]);
    // Had the second waited for the first, it could not have answered first.
    assert.deepEqual(order, [1, 0]);
  });
});
