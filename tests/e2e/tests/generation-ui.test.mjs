// Generation as a user meets it on the real binary, against the fake chat service on loopback
// with no key: the answer appears in the editor while it streams, Stop, each common failure as a
// notice on screen, and the result there again after a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { STREAMED_OBJECT, startFakeOpenAI } from '../../fake_openai/server.mjs';
import { appFolders, IDENTIFIER, invoke, js, launchApp, panelShown, sleep, startXvfb, waitFor, withTimeout } from '../harness.mjs';

const SCREENSHOT_NAME = '2024-07-01_08-30-00.png';
const skip = process.env.NOTEWICK_TEST_SECRET_SERVICE
  ? false
  : 'needs the throw-away secret service (source tests/support/start-secret-service.sh in a dbus-run-session)';

// CodeMirror's content ends its last line with a line feed of its own.
const editorText = (driver) =>
  js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText.replace(/\\n$/, '') : null");
const noticeShown = (driver) =>
  js(
    driver,
    `const n = document.querySelector('.notice'); if (!n) return null;
     const advice = n.querySelector('.notice-advice');
     const actions = [...n.querySelectorAll('button')].map((b) => b.innerText).filter((t) => t !== 'Dismiss');
     return { text: n.querySelector('.notice-text').innerText, advice: advice ? advice.innerText : null, actions };`,
  );

function clearStoredKey() {
  try {
    execFileSync('secret-tool', ['clear', 'application', IDENTIFIER], { stdio: 'ignore', timeout: 5000 });
  } catch {
    // nothing stored
  }
}

async function pressOnPage(driver, key) {
  await js(driver, 'document.activeElement && document.activeElement.blur()');
  await withTimeout(driver.findElement(By.css('body')).sendKeys(key), 10000, 'key press');
}

// The list's rows come once the listing has arrived.
async function clickListEntry(driver) {
  const entry = await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button')))[0], {
    what: 'a list entry',
  });
  await withTimeout(entry.click(), 10000, 'click list entry');
}

// The list entry opens a kept result in the results panel; "b" goes back to the preview from there.
async function openPreview(driver) {
  // The preview panel with no screenshot in it (after a Save, say) is not the screenshot's preview.
  if ((await panelShown(driver)) === 'screenshot-preview' && (await js(driver, "return !document.querySelector('.preview-empty')"))) return;
  await clickListEntry(driver);
  await waitFor(async () => ['screenshot-preview', 'present-notes'].includes(await panelShown(driver)), { what: 'a panel' });
  if ((await panelShown(driver)) === 'present-notes') await pressOnPage(driver, 'b');
  await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel' });
}

describe('generation on screen', { skip }, () => {
  let x;
  let fake;
  let app;
  const folders = appFolders();
  const settingsFile = path.join(folders.configHome, IDENTIFIER, 'settings.json');

  // The back end reads the address for every request, so a test can switch the service under the page.
  const useService = async (...fakeCase) =>
    assert.deepEqual(await invoke(app.driver, 'store_service_settings', { settings: { baseUrl: fake.baseUrl(...fakeCase) } }), {
      ok: true,
      value: null,
    });

  before(async () => {
    clearStoredKey();
    x = await startXvfb();
    fake = await startFakeOpenAI();
    fs.mkdirSync(folders.screenshots, { recursive: true });
    execFileSync('convert', ['-size', '200x120', 'xc:#264653', `PNG32:${path.join(folders.screenshots, SCREENSHOT_NAME)}`]);
    fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
    fs.writeFileSync(settingsFile, JSON.stringify({ baseUrl: fake.baseUrl('stream', 2500), model: 'fake-vision', other: 1 }));
    app = await launchApp({ x, folders });
  });

  after(async () => {
    await app?.quit();
    await fake?.close();
    await x?.stop();
  });

  test('with a loopback address and no key the app starts on the results; a streamed answer fills the editor as it comes', async () => {
    const { driver } = app;
    await waitFor(async () => (await panelShown(driver)) === 'present-notes', { what: 'results panel at start' });
    await openPreview(driver);
    await pressOnPage(driver, Key.ENTER);
    const whole = STREAMED_OBJECT.markup;
    let partial = null;
    await waitFor(
      async () => {
        const text = await editorText(driver);
        if (text && text.length > 0 && text.length < whole.length && partial === null) partial = text;
        return text === whole && (await js(driver, "return !document.querySelector('.results-progress')"));
      },
      { timeout: 20000, interval: 20, what: 'the whole markup in the editor' },
    );
    assert.ok(partial !== null, 'part of the markup was on screen before the answer ended');
    assert.ok(whole.startsWith(partial.slice(0, 10)), `partial text: ${partial}`);
    assert.equal(fake.requests.at(-1).headers.authorization, undefined, 'no key, no Authorization header');
  });

  test('Stop ends the generation at once and says so', async () => {
    const { driver } = app;
    await useService('stream', 20000);
    fake.reset();
    await openPreview(driver);
    await pressOnPage(driver, Key.ENTER);
    await waitFor(async () => (await editorText(driver))?.length > 0, { timeout: 10000, what: 'first text' });
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Stop']")).click(), 10000, 'Stop');
    await waitFor(async () => (await noticeShown(driver))?.text === 'Stopped', { timeout: 8000, what: 'the Stopped notice' });
    await waitFor(() => fake.requests[0]?.aborted, { timeout: 8000, what: 'the service to see the connection closed' });
  });

  test('Stop after Back and Enter again ends both generations of the screenshot; neither answer appears or is kept', async () => {
    const { driver } = app;
    await useService('stream', 20000);
    fake.reset();
    const versionsFile = path.join(folders.dataHome, IDENTIFIER, 'results', `${SCREENSHOT_NAME}.versions.json`);
    const keptBefore = fs.existsSync(versionsFile) ? fs.readFileSync(versionsFile, 'utf8') : null;
    await openPreview(driver);
    await pressOnPage(driver, Key.ENTER);
    await waitFor(async () => (await editorText(driver))?.length > 0, { timeout: 10000, what: 'first text' });
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Back']")).click(), 10000, 'Back');
    await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel' });
    await pressOnPage(driver, Key.ENTER);
    await waitFor(() => fake.requests.length === 2, { timeout: 10000, what: 'the second request' });
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Stop']")).click(), 10000, 'Stop');
    await waitFor(async () => (await noticeShown(driver))?.text === 'Stopped', { timeout: 8000, what: 'the Stopped notice' });
    await waitFor(() => fake.requests.every((request) => request.aborted), { timeout: 8000, what: 'both connections closed' });
    await sleep(1500); // an answer let through would be on screen and kept by now
    assert.equal(await panelShown(driver), 'screenshot-preview');
    assert.equal(fs.existsSync(versionsFile) ? fs.readFileSync(versionsFile, 'utf8') : null, keptBefore);
  });

  test('a small screenshot goes at its own size; an answer cut twice is continued and shown as one; the tokens of each round and their sum are shown', async () => {
    const { driver } = app;
    await useService('stream-cut', 2);
    fake.reset();
    await openPreview(driver);
    await pressOnPage(driver, Key.ENTER);
    await waitFor(async () => (await editorText(driver)) === STREAMED_OBJECT.markup, { timeout: 20000, what: 'the joined markup' });
    assert.equal(fake.requests.length, 3, 'the first request and two continuations');
    const bodies = fake.requests.map((request) => JSON.parse(request.body));
    const continued = bodies[2].messages;
    assert.deepEqual(continued.slice(1).map((message) => message.role), ['assistant', 'user', 'assistant', 'user']);
    assert.equal(continued[4].content, 'continue exactly where you stopped');
    // The 200 x 120 screenshot is smaller than the 2048 box: its own size, read from the PNG header.
    const url = bodies[0].messages[0].content.find((part) => part.type === 'image_url').image_url.url;
    const png = Buffer.from(url.slice('data:image/png;base64,'.length), 'base64');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [200, 120]);
    assert.ok(bodies.every((body) => body.stream_options?.include_usage === true), 'usage asked in every request');
    // The fake counts 1000 + 100 a message: 1100 + 1300 + 1500 over the three requests.
    // Each round as listed, then the total.
    const usage = () =>
      js(driver, "const u = document.querySelector('.token-usage'); return u ? [...u.querySelectorAll('.token-round, .token-total')].map((e) => e.textContent).join('\\n') : null");
    // Every round of the screenshot in this session is listed (earlier tests generated too), the newest last.
    const rounds = (text) => [...text.matchAll(/Generation: ([\d,]+) prompt \+ ([\d,]+) completion/g)].map((m) => m.slice(1).map((n) => Number(n.replace(/,/g, ''))));
    const total = (text) => /Screenshot total: ([\d,]+) prompt \+ ([\d,]+) completion tokens/.exec(text).slice(1).map((n) => Number(n.replace(/,/g, '')));
    const before = await waitFor(async () => {
      const text = await usage();
      return text && rounds(text).at(-1)?.[0] === 3900 ? text : null;
    }, { what: 'the tokens of the continued answer' });
    const sum = (list) => list.reduce(([p, c], [q, d]) => [p + q, c + d], [0, 0]);
    assert.deepEqual(total(before), sum(rounds(before)));

    // Another round adds its own line, and the sum grows by it.
    await useService('stream');
    await openPreview(driver);
    await pressOnPage(driver, Key.ENTER);
    const after = await waitFor(async () => {
      const text = await usage();
      return text && rounds(text).length === rounds(before).length + 1 ? text : null;
    }, { timeout: 20000, what: 'one more round' });
    assert.equal(rounds(after).at(-1)[0], 1100);
    assert.deepEqual(total(after), sum(rounds(after)));
    assert.equal(total(after)[0], total(before)[0] + 1100);
    if (process.env.NOTEWICK_KEEP_PICTURES) {
      fs.writeFileSync(path.join(process.env.NOTEWICK_KEEP_PICTURES, 'tokens-shown.png'), await driver.takeScreenshot(), 'base64');
    }
  });

  test('each common failure shows its text and what to do', async () => {
    const { driver } = app;
    const cases = [
      [['status', 401, '-', 'Incorrect API key provided'], /\(401 Unauthorized\).*Incorrect API key provided/, /API key/, ['Open settings']],
      // A service that refuses inside the event stream it began with 200: the same advice and action.
      [['stream-refusal', 'invalid_api_key', 'invalid_request_error'], /reported an error: refused in the stream/, /API key/, ['Open settings']],
      [['status', 404, '-', 'The model does not exist'], /\(404 Not Found\).*The model does not exist/, /does not know the model "fake-vision"/, ['Choose a model']],
      [['stream-refusal', 404], /reported an error: refused in the stream \(404\)/, /does not know the model "fake-vision"/, ['Choose a model']],
      [['status', 429], /\(429 Too Many Requests\)/, /rate limit/, []],
      [['stream-length'], /cut off at the model's token limit/, /longer than the model may write/, []],
      [['prose'], /^The model fake-vision answered in words, not code\..*Its answer: I am sorry/, /larger vision model/, ['Choose a model']],
    ];
    for (const [fakeCase, text, advice, actions] of cases) {
      await useService(...fakeCase);
      await openPreview(driver);
      await pressOnPage(driver, Key.ENTER);
      const notice = await waitFor(
        async () => {
          const shown = await noticeShown(driver);
          return shown && text.test(shown.text) ? shown : null;
        },
        { timeout: 15000, what: `the notice for ${fakeCase.join('/')}` },
      );
      assert.match(notice.advice ?? '', advice);
      assert.deepEqual(notice.actions, actions, fakeCase.join('/'));
      const keep = process.env.NOTEWICK_E2E_PICTURES;
      if (keep && ((fakeCase[0] === 'stream-refusal' && actions.length) || fakeCase[0] === 'prose')) {
        await sleep(800); // the window has painted the notice
        const file = path.join(keep, fakeCase[0] === 'prose' ? 'words-only.png' : `streamed-refusal-${fakeCase[1]}.png`);
        execFileSync('import', ['-window', 'root', file], { env: { ...process.env, ...x.env }, timeout: 15000 });
      }
    }
    // An address where nothing listens.
    const closed = fake.baseUrl('status', 500).replace(/:\d+\//, ':1/');
    await invoke(driver, 'store_service_settings', { settings: { baseUrl: closed } });
    await openPreview(driver);
    await pressOnPage(driver, Key.ENTER);
    const refused = await waitFor(async () => (await noticeShown(driver))?.advice?.includes('service address') && noticeShown(driver), {
      timeout: 15000,
      what: 'the notice for a refused connection',
    });
    assert.match(refused.text, /error sending request for url/);
  });

  test('the result is there again after a restart, and the settings file kept its other members', async () => {
    await app.quit();
    app = await launchApp({ x, folders });
    const { driver } = app;
    await waitFor(async () => (await panelShown(driver)) === 'present-notes', { what: 'results panel at start' });
    await clickListEntry(driver);
    await waitFor(async () => (await editorText(driver)) === STREAMED_OBJECT.markup, { what: 'the kept result in the editor' });
    assert.equal(JSON.parse(fs.readFileSync(settingsFile, 'utf8')).other, 1);
  });

  test('an answer caught in a loop is stopped there: the page before it stays, with the reason', async () => {
    const { driver } = app;
    await useService('stream-loop', 20000);
    fake.reset();
    await openPreview(driver);
    const started = Date.now();
    await pressOnPage(driver, Key.ENTER);
    const notice = await waitFor(
      async () => {
        const shown = await noticeShown(driver);
        return shown && /repeat itself/.test(shown.text) ? shown : null;
      },
      { timeout: 15000, what: 'the loop notice' },
    );
    // Well before the 20 s the answer would have taken, and the connection closed by the app.
    assert.ok(Date.now() - started < 12000, `${Date.now() - started} ms`);
    assert.equal(notice.actions.length, 0);
    const text = await editorText(driver);
    assert.ok(text.startsWith('<form class="p-8">\n  <input type="email">'), text);
    assert.ok((text.match(/Forgot password\?/g) ?? []).length <= 2, text);
    await waitFor(() => fake.requests[0]?.aborted, { timeout: 8000, what: 'the service to see the connection closed' });
    const keep = process.env.NOTEWICK_E2E_PICTURES;
    if (keep) {
      await sleep(800);
      execFileSync('import', ['-window', 'root', path.join(keep, 'loop-stopped.png')], { env: { ...process.env, ...x.env }, timeout: 15000 });
    }
  });

  test('"Change..." sends the code and the instruction; its edits apply as they stream, one that does not apply is named, and the result is a version named by it', async () => {
    const { driver } = app;
    const page = ['<header class="p-4">', '  <h1>Shop</h1>', '</header>', '<button class="bg-blue-500">Buy</button>'].join('\n');
    await useService('stream-markup', Buffer.from(page).toString('base64url'));
    await openPreview(driver);
    await pressOnPage(driver, Key.ENTER);
    await waitFor(async () => (await editorText(driver)) === page, { timeout: 20000, what: 'the page to edit' });
    await waitFor(async () => (await js(driver, "return !document.querySelector('.results-progress')")), { what: 'the answer in' });

    const block = (find, replace) => `<<<<<<< FIND\n${find}\n=======\n${replace}\n>>>>>>> REPLACE\n`;
    const answer = 'Here are the edits:\n' + block('<header class="p-4">', '<header class="p-4 sticky top-0">') +
      block('<footer>', '<footer class="x">') + block('bg-blue-500', 'bg-indigo-500') + 'Done.';
    await useService('stream-text', Buffer.from(answer).toString('base64url'), 3000);
    fake.reset();
    const field = await driver.findElement(By.css('input[aria-label="Change..."]'));
    const fieldText = () => js(driver, 'return document.querySelector(\'input[aria-label="Change..."]\').value');
    await withTimeout(field.sendKeys('make the header sticky and the button indigo', Key.ENTER), 10000, 'type the change');
    const edited = page.replace('p-4">', 'p-4 sticky top-0">').replace('bg-blue-500', 'bg-indigo-500');
    // The first edit is on screen before the last one has arrived.
    let midway = null;
    await waitFor(async () => {
      const text = await editorText(driver);
      if (text?.includes('sticky top-0') && text.includes('bg-blue-500')) midway ??= await js(driver, "return document.querySelector('.results-loading h2')?.innerText ?? ''");
      return text === edited;
    }, { timeout: 20000, interval: 30, what: 'both edits applied' });
    assert.equal(midway, 'Changing code...', 'an edit applied while the answer still streamed, and said what runs');
    const sent = JSON.parse(fake.requests[0].body).messages[0].content;
    const words = sent.find((part) => part.type === 'text').text;
    assert.ok(words.includes(page), 'the current code goes with it');
    assert.ok(words.includes('make the header sticky and the button indigo'));
    assert.ok(sent.some((part) => part.type === 'image_url'), 'and the screenshot');
    await waitFor(async () => /1 of 3 edits did not apply, the others did: edit 2 \(not found: "<footer>"\)/.test((await noticeShown(driver))?.text ?? ''), { what: 'the edit that did not apply named' });
    await waitFor(async () => (await js(driver, "return [...document.querySelectorAll('.results-versions button')].map((b) => b.innerText)")).some((label) => /make the header sticky and the button indigo \(current\)/.test(label)), { what: 'the version named by the instruction' });
    const tokens = await js(driver, "return document.querySelector('.token-usage').textContent");
    assert.match(tokens, /Edit: [\d,]+ prompt/);
    assert.equal(await fieldText(), '', 'a change made leaves the field empty');
    if (process.env.NOTEWICK_KEEP_PICTURES) {
      fs.writeFileSync(path.join(process.env.NOTEWICK_KEEP_PICTURES, 'change-applied.png'), await driver.takeScreenshot(), 'base64');
    }

    // An answer none of whose edits apply changes nothing and says why; Stop ends one that streams.
    await useService('stream-text', Buffer.from(block('<nav>', '<nav class="x">')).toString('base64url'));
    await withTimeout(field.sendKeys('add a nav bar', Key.ENTER), 10000, 'type another change');
    await waitFor(async () => /1 of 1 edits did not apply: edit 1 \(not found: "<nav>"\)/.test((await noticeShown(driver))?.text ?? ''), { what: 'nothing applied, said so' });
    assert.equal(await editorText(driver), edited);
    // A change not made keeps its words, to send again or reword.
    assert.equal(await fieldText(), 'add a nav bar');
    await useService('stream', 20000);
    await withTimeout(field.sendKeys(Key.END, ...Array(13).fill(Key.BACK_SPACE), 'make it red', Key.ENTER), 10000, 'a change to stop');
    await waitFor(() => fake.requests.length >= 3, { what: 'the third edit request' });
    assert.match(JSON.parse(fake.requests[2].body).messages[0].content.find((part) => part.type === 'text').text, /asks for: make it red$/);
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Stop']")).click(), 10000, 'Stop');
    await waitFor(async () => (await noticeShown(driver))?.text === 'Stopped', { timeout: 8000, what: 'Stopped' });
    assert.equal(await editorText(driver), edited, 'the code as it was before the stopped edit');
    assert.equal(await fieldText(), 'make it red', 'a stopped change keeps its words');
  });


  test('"Refine until best" runs rounds until the score stops rising, shows each score, and keeps the best, not the last', async () => {
    const { driver } = app;
    // The screenshot is one dark teal area, 200 x 120: a block of it, narrower or wider, scores by its width.
    const block = (width) => `<div style="background:#264653;width:${width}px;height:120px"></div>`;
    const rounds = [block(40), block(190), block(120), block(120), block(120)];
    await js(driver, "window.localStorage.setItem('refineTarget', '100')");
    await useService('stream-sequence', Buffer.from(JSON.stringify(rounds)).toString('base64url'));
    fake.reset();
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Refine until best']")).click(), 10000, 'Refine until best');
    let statusSeen = null;
    await waitFor(async () => {
      const status = await js(driver, "const s = document.querySelector('.refine-loop-status'); return s ? s.innerText : null");
      if (status) statusSeen = status;
      return status === null && statusSeen !== null;
    }, { timeout: 240000, interval: 100, what: 'the loop to end' });
    // Round 3 fell and round 4 gained nothing: two rounds without a point's gain end it.
    assert.equal(fake.requests.length, 4, statusSeen);
    assert.match(statusSeen, /Refining until it stops getting better, round \d: \d+%/);
    assert.equal(await editorText(driver), block(190));
    await waitFor(async () => (await js(driver, "return [...document.querySelectorAll('.results-versions button')].map((b) => b.innerText)"))[0]?.includes('Refined, best of 4 rounds'), { what: 'the best kept as a version' });
    if (process.env.NOTEWICK_KEEP_PICTURES) {
      fs.writeFileSync(path.join(process.env.NOTEWICK_KEEP_PICTURES, 'refine-until-best.png'), await driver.takeScreenshot(), 'base64');
    }
  });


  test('3 variants run at once, one per model listed in the settings, each in its tab with its own sampling; one failing shows on its tab only; the best by score is marked, shown first, and kept when chosen', async () => {
    const { driver } = app;
    const block = (width) => `<div style="background:#264653;width:${width}px;height:120px"></div>`;
    // Two more models, typed into the settings page as a user would.
    await withTimeout(driver.findElement(By.css('button[aria-label="Settings"]')).click(), 10000, 'the gear');
    for (const [field, name] of [['#variant-model-2', 'fake-vision-b'], ['#variant-model-3', 'fake-vision-c']]) {
      await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Add a model']")).click(), 10000, 'Add a model');
      await withTimeout(driver.findElement(By.css(field)).sendKeys(name), 10000, `type ${name}`);
    }
    if (process.env.NOTEWICK_KEEP_PICTURES) {
      await js(driver, "document.querySelector('.variant-models').scrollIntoView({ block: 'center' })");
      fs.writeFileSync(path.join(process.env.NOTEWICK_KEEP_PICTURES, 'variant-models-setting.png'), await driver.takeScreenshot(), 'base64');
    }
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Save']")).click(), 10000, 'Save');
    // On two busy cores the file had not changed 10 s after Save; a person waits longer than that.
    await waitFor(() => JSON.parse(fs.readFileSync(settingsFile, 'utf8')).variantModels?.length === 2, { timeout: 30000, what: 'the models stored' });
    assert.deepEqual(JSON.parse(fs.readFileSync(settingsFile, 'utf8')).variantModels, ['fake-vision-b', 'fake-vision-c']);
    await useService('by-seed', Buffer.from(JSON.stringify({ 1: block(60), 2: null, 3: block(195) })).toString('base64url'));
    fake.reset();
    await openPreview(driver);
    const choice = await driver.findElement(By.css('#variants-now'));
    await withTimeout(choice.sendKeys('3 variants'), 10000, 'choose 3 variants');
    await pressOnPage(driver, Key.ENTER);
    const tabs = () => js(driver, "return [...document.querySelectorAll('.variants-tabs [role=tab]')].map((t) => t.innerText)");
    await waitFor(async () => (await tabs()).length === 3, { what: 'three tabs' });
    await waitFor(() => fake.requests.length === 3, { what: 'three requests at once' });
    const bodies = fake.requests.map((request) => JSON.parse(request.body));
    assert.equal(new Set(bodies.map((body) => body.seed)).size, 3, 'a seed each');
    assert.equal(new Set(bodies.map((body) => body.temperature)).size, 3, 'a temperature each');
    // Variant N is asked with seed N: each asked its own model, the settings' model first.
    assert.deepEqual(
      Object.fromEntries(bodies.map((body) => [body.seed, body.model])),
      { 1: 'fake-vision', 2: 'fake-vision-b', 3: 'fake-vision-c' },
    );
    const ended = await waitFor(async () => {
      const labels = await tabs();
      return labels.length === 3 && labels.some((l) => /failed/.test(l)) && labels.filter((l) => /\d+%/.test(l)).length === 2 ? labels : null;
    }, { timeout: 120000, interval: 200, what: 'two scored, one failed' });
    assert.match(ended[0], /^Variant 3 \u00b7 fake-vision-c \u00b7 \d+% \u2605 best$/, ended.join(' | '));
    assert.match(ended[1], /^Variant 1 \u00b7 fake-vision \u00b7 \d+%$/, ended.join(' | '));
    assert.match(ended[2], /^Variant 2 \u00b7 fake-vision-b \u00b7 failed$/);
    // The failed tab tells why; the others were not stopped by it.
    await driver.actions().keyDown(Key.ALT).sendKeys('3').keyUp(Key.ALT).perform();
    await waitFor(async () => /the model failed for seed 2/.test(await js(driver, "const f = document.querySelector('.variant-failure'); return f ? f.innerText : ''")), { what: 'the failure on its tab' });
    await driver.actions().keyDown(Key.ALT).sendKeys('1').keyUp(Key.ALT).perform();
    if (process.env.NOTEWICK_KEEP_PICTURES) {
      // The X screen: the preview of the variant shown is a view of its own, not in the page's picture.
      await sleep(500);
      execFileSync('import', ['-window', 'root', '-crop', '800x600+0+0', path.join(process.env.NOTEWICK_KEEP_PICTURES, 'variants.png')], { env: { ...process.env, ...x.env }, timeout: 15000 });
    }
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Keep variant 3']")).click(), 10000, 'Keep variant 3');
    let shownText = null;
    await waitFor(async () => (shownText = await editorText(driver)) === block(195), { what: 'the chosen variant in the editor' }).catch((error) => {
      throw new Error(`${error.message}; the editor: ${JSON.stringify(shownText)}`);
    });
    await waitFor(async () => (await js(driver, "return [...document.querySelectorAll('.results-versions button')].map((b) => b.innerText)"))[0]?.includes('Variant 3 (fake-vision-c)'), { what: 'kept as a version' });
    // Each variant answered is a generation of the screenshot: its tokens count in the sum.
    const tokens = await js(driver, "return document.querySelector('.token-usage').textContent");
    assert.match(tokens, /Variant 1 \(fake-vision\): [\d,]+ prompt/);
    assert.match(tokens, /Variant 3 \(fake-vision-c\): [\d,]+ prompt/);

    // After a restart the settings page shows the models as saved.
    await app.quit();
    app = await launchApp({ x, folders });
    await withTimeout(app.driver.findElement(By.css('button[aria-label="Settings"]')).click(), 10000, 'the gear');
    const listed = await waitFor(async () => {
      const values = await js(app.driver, "return [...document.querySelectorAll('.variant-models input')].map((i) => i.value)");
      return values.length > 0 ? values : null;
    }, { what: 'the models for variants after a restart' });
    assert.deepEqual(listed, ['fake-vision-b', 'fake-vision-c']);
  });

});
