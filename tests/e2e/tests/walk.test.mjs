// A day of use in minutes: a seeded random walk over the real binary under Xvfb against the fake
// chat service (each answer numbered, so it names the request it belongs to). Captures, clicks on
// a window, switches of screenshot, generations (finished, stopped mid-stream, or answering after
// the user moved on), edits, Undo, Refine with Keep or Discard, restored versions, Copy, Export,
// settings and restarts, in the order a seed gives. After every step the window and the folders
// are checked against the model of what the user did (walk/model.mjs).
//
// WALK_SEED replays a walk (a failure prints it), WALK_STEPS sets its length (default 150, about
// two minutes); WALK_LOG=1 prints every step.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { numberedMarkup, startFakeOpenAI } from '../../fake_openai/server.mjs';
import { drag, makePattern, newScreenshot, overlayHidden, overlayPageReady, overlayShown, pressShortcut, screenshots, showKnownWindow } from '../capture-support.mjs';
import { appFolders, IDENTIFIER, js, launchApp, sleep, startXvfb, tempDir, waitFor, withTimeout, xdotool } from '../harness.mjs';
import { randomSource, WalkModel } from '../walk/model.mjs';

const skip = process.env.NOTEWICK_TEST_SECRET_SERVICE
  ? false
  : 'needs the throw-away secret service (source tests/support/start-secret-service.sh in a dbus-run-session)';

// A fixed seed by default, so the test command walks the same way every time; any other is one
// variable away.
const SEED = Number(process.env.WALK_SEED ?? 3);
const STEPS = Number(process.env.WALK_STEPS ?? 150);
const LOG = process.env.WALK_LOG === '1';
const PACE_MS = 600;
const SLOW_PACE_MS = 4000;
const LATE_PACE_MS = 2500;
// A command the page sent that has had no answer for this long was left unanswered.
const UNANSWERED_MS = 25000;

// Records in the page every command sent through the bridge until its reply comes back, and for
// each generation when it was asked, when its first and last streamed piece came and when its
// call answered (so a failed step can tell what the page was told, and when).
const RECORDER = `
  if (!window.__walk) {
    window.__walk = { sent: {}, generations: {} };
    const generations = window.__walk.generations;
    document.addEventListener('notewick:invoke', (event) => {
      const request = JSON.parse(event.detail);
      window.__walk.sent[request.id] = { cmd: request.cmd, at: Date.now() };
      if (request.cmd === 'generate_markup') generations[request.args.generationId] = { call: request.id, asked: Date.now(), pieces: 0 };
      if (request.cmd === 'stop_generation' && generations[request.args.generationId]) generations[request.args.generationId].stopped ??= Date.now();
    }, true);
    document.addEventListener('notewick:reply', (event) => {
      const id = JSON.parse(event.detail).id;
      delete window.__walk.sent[id];
      for (const g of Object.values(generations)) if (g.call === id) g.answered = Date.now();
    }, true);
    document.addEventListener('notewick:event', (event) => {
      const message = JSON.parse(event.detail);
      const g = message.event === 'generation_delta' ? generations[message.payload.generationId] : undefined;
      if (!g) return;
      g.pieces += 1;
      g.firstPiece ??= Date.now();
      g.lastPiece = Date.now();
    }, true);
    // When the newest generation's first characters were on screen.
    setInterval(() => {
      const progress = document.querySelector('.results-progress');
      if (!progress || !/[1-9]\d* characters/.test(progress.textContent)) return;
      const all = Object.values(generations);
      const g = all.reduce((a, b) => (b.asked > (a?.asked ?? 0) ? b : a), null);
      if (g) g.shown ??= Date.now();
    }, 50);
  }`;

// The timeline of the newest generation the page asked for, in ms after it was asked.
const LAST_GENERATION = `
  const all = Object.values(window.__walk.generations);
  const g = all.reduce((a, b) => (b.asked > (a?.asked ?? 0) ? b : a), null);
  if (!g) return 'no generation asked';
  const at = (t) => (t === undefined ? 'never' : (t - g.asked) + ' ms');
  return 'first piece ' + at(g.firstPiece) + ', shown ' + at(g.shown) + ', last piece ' + at(g.lastPiece) + ' (' + g.pieces + ' pieces), stop sent ' + at(g.stopped) + ', answered ' + at(g.answered) + ', now ' + at(Date.now());`;

// What the main window shows, read in one script.
const READ_SCREEN = `
  const q = (s) => document.querySelector(s);
  const panel = q('.settings-panel') ? 'settings' : q('.preview-panel') ? 'screenshot-preview' : q('.results-panel') ? 'present-notes' : 'none';
  const pictures = [...new Set([...document.querySelectorAll('.preview-panel img, .results-panel img')]
    .map((i) => i.getAttribute('src') || '')
    .filter((s) => s.startsWith('asset://localhost/'))
    .map((s) => decodeURIComponent(s.slice('asset://localhost/'.length).split('?')[0])))];
  const editor = q('.cm-content');
  const unanswered = Object.values(window.__walk ? window.__walk.sent : {}).filter((r) => Date.now() - r.at > ${UNANSWERED_MS}).map((r) => r.cmd);
  return {
    panel,
    pictures,
    picture: pictures[0] ?? null,
    editor: panel === 'present-notes' && editor ? editor.innerText.trim() : null,
    editing: !!(document.activeElement && document.activeElement.closest && document.activeElement.closest('.cm-editor')),
    generating: !!q('.results-loading'),
    progress: q('.results-progress') ? q('.results-progress').textContent : '',
    candidate: (q('.results-heading') || {}).textContent === 'Refined code',
    versions: [...document.querySelectorAll('.results-versions button')].map((b) => b.textContent),
    // A failure's notice is an alert; a thing done or a word on what goes on is a status.
    notice: q('.notice[role="alert"]') ? (q('.notice[role="alert"] .notice-text') || q('.notice')).innerText.trim() : null,
    // The rows a user can click without scrolling: wholly inside the list's view.
    list: (() => {
      const view = q('.screenshot-list');
      if (!view) return [];
      const box = view.getBoundingClientRect();
      return [...document.querySelectorAll('.screenshot-entry-button')]
        .filter((b) => { const r = b.getBoundingClientRect(); return r.height > 0 && r.top >= box.top && r.bottom <= box.bottom; })
        .map((b) => b.title);
    })(),
    unanswered,
    waiting: Object.values(window.__walk ? window.__walk.sent : {}).map((r) => r.cmd + ' ' + (Date.now() - r.at) + ' ms'),
  };`;

// The processes under WebKitWebDriver (the app and its web processes): state, CPU share, memory.
function processTree(rootPid) {
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid=,stat=,pcpu=,rss=,etimes=,comm='], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((cols) => cols.length >= 7);
  const ids = new Set([String(rootPid)]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of rows) {
      if (!ids.has(ppid) || ids.has(pid)) continue;
      ids.add(pid);
      grew = true;
    }
  }
  return rows.filter(([pid]) => ids.has(pid) && pid !== String(rootPid));
}

// Where a page that no longer answers is: the main thread of the app and of each web process, as gdb sees it.
function mainThreadStacks(rootPid) {
  return processTree(rootPid)
    .filter((cols) => cols[6].startsWith('WebKitWebProces') || cols[6].startsWith('notewick'))
    .map(([pid, , , , , , name]) => {
      try {
        const out = execFileSync('gdb', ['-p', pid, '-batch', '-ex', 'thread 1', '-ex', 'bt 20'], { encoding: 'utf8', timeout: 60000, stdio: ['ignore', 'pipe', 'ignore'] });
        return `process ${pid} ${name}:\n${out.split('\n').filter((line) => /^#\d/.test(line)).join('\n')}`;
      } catch (error) {
        return `process ${pid} ${name}: no stack (${error.message.split('\n')[0]})`;
      }
    })
    .join('\n');
}

// The app's last lines of standard error; a sanitizer's report whole (its first frames say where).
function appReport(stderr) {
  const lines = stderr.split('\n');
  const report = lines.findLastIndex((line) => /ERROR: AddressSanitizer|runtime error:/.test(line));
  return (report >= 0 ? lines.slice(Math.max(report - 5, 0), report + 90) : lines.slice(-25)).join('\n');
}

function readDisk(folders) {
  const results = path.join(folders.dataHome, IDENTIFIER, 'results');
  const disk = new Map();
  for (const name of screenshots(folders)) {
    const file = (suffix) => path.join(results, name + suffix);
    const result = fs.existsSync(file('.html')) ? fs.readFileSync(file('.html'), 'utf8').trim() : null;
    let versions = null;
    if (fs.existsSync(file('.versions.json'))) {
      versions = JSON.parse(fs.readFileSync(file('.versions.json'), 'utf8'));
      versions.versions = versions.versions.map((v) => ({ ...v, markup: v.markup.trim() }));
    }
    disk.set(path.join(folders.screenshots, name), { result, versions });
  }
  return disk;
}

const buttonNamed = (name) => By.xpath(`//button[normalize-space()=${JSON.stringify(name)}]`);

describe('a seeded walk through a day of use', { skip }, () => {
  let x;
  let service;
  let app;
  let known;
  const folders = appFolders();
  const exported = path.join(tempDir('notewick-walk-export-'), 'page.html');
  const model = new WalkModel();
  const random = randomSource(SEED);
  const history = [];
  const late = []; // answers still streaming for a screenshot the user has left

  const start = async () => {
    app = await launchApp({
      x,
      folders,
      env: { OPENAI_BASE_URL: service.baseUrl('numbered'), NOTEWICK_VISION_MODEL: 'fake-vision', NOTEWICK_TEST_SAVE_PATH: exported },
    });
    await js(app.driver, RECORDER);
  };
  const screen = () => js(app.driver, READ_SCREEN);
  const click = async (locator, what) => withTimeout((await app.driver.findElement(locator)).click(), 10000, what);
  const nextRequest = (count) =>
    waitFor(() => service.requests.filter((r) => r.answer !== undefined)[count], { timeout: 15000, what: 'the request to the service' });
  const answeredCount = () => service.requests.filter((r) => r.answer !== undefined).length;

  before(async () => {
    x = await startXvfb({ width: 1280, height: 800 });
    await x.startWindowManager();
    known = await showKnownWindow(x, makePattern(tempDir()), '+820+380');
    service = await startFakeOpenAI();
    service.setNumberedPace(PACE_MS);
    await start();
  });

  after(async () => {
    await app?.quit();
    await service?.close();
    known?.viewer.kill();
    await x?.stop();
  });

  // A capture by drag (or, `window`, by a click on the known window); the window shows it unless
  // an answer streams in on screen.
  async function capture(window) {
    const shown = await screen();
    const before = new Set(screenshots(folders));
    await pressShortcut(x);
    await overlayShown(x);
    await overlayPageReady(app);
    if (window) {
      xdotool(x.display, ['mousemove', String(known.x + 100), String(known.y + 100), 'sleep', '0.3', 'click', '1']);
    } else {
      const from = { x: known.x + 10 + random.int(150), y: known.y + 10 + random.int(100) };
      drag(x, from, { x: from.x + 40 + random.int(180), y: from.y + 40 + random.int(150) });
    }
    const file = await newScreenshot(app, before);
    await overlayHidden(x);
    if (!shown.generating) {
      model.expectedView = file;
      model.expectedEditor = null;
      model.stretchBase = null;
    }
  }

  // What the editor may show once `target` is chosen: its kept result, or an answer still
  // streaming for it (left running when the user went elsewhere), which lands on the result the
  // user came back to as long as they have not worked on it.
  function comingBackTo(target) {
    const result = readDisk(folders).get(target)?.result ?? null;
    return result === null ? null : [result, ...landingOn(target)];
  }
  const landingOn = (target) => late.filter((p) => p.path === target && p.until !== 0).map((p) => numberedMarkup(p.answer));

  async function switchScreenshot(shown) {
    const target = random.pick(shown.list);
    await click(By.css(`.screenshot-entry-button[title=${JSON.stringify(target)}]`), 'choose a screenshot');
    model.expectedView = target;
    model.expectedEditor = comingBackTo(target);
    model.stretchBase = null;
    return target;
  }

  // Generate from the preview panel; `how` is 'finish', 'stop' or 'late'.
  async function generate(shown, how) {
    const asked = answeredCount();
    service.setNumberedPace(how === 'stop' ? SLOW_PACE_MS : how === 'late' ? LATE_PACE_MS : PACE_MS);
    try {
      await click(buttonNamed('Generate code from screenshot [↩]'), 'Generate');
      const request = await nextRequest(asked);
      model.ask(request.answer, shown.picture);
      const markup = numberedMarkup(request.answer);
      if (how === 'finish') {
        await waitFor(async () => {
          const now = await screen();
          return !now.generating && now.editor === markup;
        }, { timeout: 20000, what: `answer ${request.answer} in the editor` });
        model.keep(shown.picture, markup);
        model.expectedEditor = markup;
      } else if (how === 'stop') {
        try {
          await waitFor(async () => /[1-9]\d* characters/.test((await screen()).progress), { timeout: 10000, what: 'the first characters' });
          await click(buttonNamed('Stop'), 'Stop');
        } catch (error) {
          // What the page was told and showed, and when: a stream shown late tells apart a slow
          // page from a slow check.
          const sent = request.firstPieceAt ? `${Math.round(request.firstPieceAt - request.receivedAt)} ms after the request came` : 'never';
          const service = `the service: first piece sent ${sent}, the request came ${Date.now() - Math.round(request.receivedAt)} ms ago`;
          throw new Error(`${error.message.split('\n')[0]}; the page: ${await js(app.driver, LAST_GENERATION)}; ${service}`);
        }
        model.stopped(shown.picture, request.answer);
        model.expectedEditor = null;
      } else {
        late.push({ answer: request.answer, path: shown.picture, record: request, until: Date.now() + LATE_PACE_MS + 2000 });
        const others = (await screen()).list.filter((p) => p !== shown.picture);
        if (others.length) {
          const target = random.pick(others);
          await click(By.css(`.screenshot-entry-button[title=${JSON.stringify(target)}]`), 'choose another screenshot');
          model.expectedView = target;
          model.expectedEditor = comingBackTo(target);
          model.stretchBase = null;
          return;
        }
        model.expectedEditor = null;
      }
      model.expectedView = shown.picture;
      model.stretchBase = null;
    } finally {
      service.setNumberedPace(PACE_MS);
    }
  }

  // Types `keys` at the end of the editor's text; the text it held once the cursor was in it (an
  // answer landing late may have replaced the one read before the step, until then).
  async function inEditor(keys) {
    // Focused as a click on its text would: the middle of a long line can lie under the divider.
    const text = await js(app.driver, "const c = document.querySelector('.cm-content'); c.focus(); return c.innerText.trim();");
    await withTimeout(app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform(), 10000, 'to the end');
    await withTimeout(keys(app.driver.actions()).perform(), 20000, 'typing');
    return text;
  }

  async function edit() {
    const typed = ` <!--e${random.int(1000)}-->`;
    const text = await inEditor((a) => a.sendKeys(typed));
    model.stretchBase ??= text;
    model.expectedEditor = text + typed;
    // The edit is saved after a pause, once the editor has stopped changing.
    await sleep(1500);
  }

  async function undo() {
    const times = 1 + random.int(4);
    const text = await inEditor((a) => {
      for (let i = 0; i < times; i++) a.keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL);
      return a;
    });
    model.stretchBase ??= text;
    model.expectedEditor = null;
    await sleep(1500);
  }

  async function refine(shown) {
    const asked = answeredCount();
    await click(buttonNamed('Refine'), 'Refine');
    const request = await nextRequest(asked);
    model.ask(request.answer, shown.picture);
    const markup = numberedMarkup(request.answer);
    await waitFor(async () => {
      const now = await screen();
      return now.candidate && now.editor === markup;
    }, { timeout: 20000, what: `refined answer ${request.answer}` });
    model.expectedEditor = markup;
    model.stretchBase = null;
  }

  async function settle(shown, keep) {
    const candidate = shown.editor;
    await click(buttonNamed(keep ? 'Keep' : 'Discard'), keep ? 'Keep' : 'Discard');
    if (keep) {
      model.keep(shown.picture, candidate);
      model.expectedEditor = candidate;
    } else {
      model.discard(shown.picture, candidate);
      model.expectedEditor = null; // the markup the refinement started from
    }
    model.stretchBase = null;
  }

  async function restoreVersion(shown) {
    const choices = await app.driver.findElements(By.css('.results-versions button:not([aria-pressed="true"])'));
    const chosen = random.pick(choices);
    const id = Number((await chosen.getText()).match(/Version (\d+)/)[1]);
    // Pressed on the button itself: a pointer click at its place once landed on "Side by side"
    // below it, the rows having moved between finding the button and the click.
    await js(app.driver, 'arguments[0].click()', chosen);
    const versions = readDisk(folders).get(shown.picture)?.versions;
    const chosenMarkup = versions?.versions.find((v) => v.id === id)?.markup ?? null;
    // An answer still streaming for this screenshot may land as the button is pressed: it goes on
    // screen and into the list, which moves the buttons under the pointer.
    model.expectedEditor = chosenMarkup === null ? null : [chosenMarkup, ...landingOn(shown.picture)];
    model.stretchBase = null;
  }

  async function exportPage(shown) {
    fs.rmSync(exported, { force: true });
    await click(buttonNamed('Export...'), 'Export');
    const page = await waitFor(() => fs.existsSync(exported) && fs.readFileSync(exported, 'utf8'), { timeout: 10000, what: 'the exported page' });
    for (const answer of new Set(shown.editor.match(/data-answer="\d+"/g) ?? [])) {
      assert.ok(page.includes(answer), `the exported page lacks ${answer}`);
    }
  }

  async function changeSettings() {
    await click(By.css('button[aria-label="Settings"]'), 'Settings');
    const size = await waitFor(() => app.driver.findElement(By.id('image-size')), { what: 'the settings' });
    if (model.imageSize !== null) assert.equal(await size.getAttribute('value'), model.imageSize, 'the saved image size');
    const values = await js(app.driver, "return [...document.querySelectorAll('#image-size option')].map((o) => o.value)");
    const chosen = random.pick(values);
    // Chosen as the list's keyboard would: a click on an option opens WebKit's native menu,
    // which then keeps the keyboard from the page.
    await js(
      app.driver,
      `const select = document.getElementById('image-size');
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[0]);
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
      chosen,
    );
    await click(buttonNamed('Save'), 'Save');
    model.imageSize = chosen;
    model.expectedView = null;
    model.expectedEditor = null;
    model.stretchBase = null;
  }

  async function restart() {
    await app.quit();
    await start();
    for (const pending of late.splice(0)) pending.until = 0; // an answer cut off by the quit is not kept
    model.expectedView = null;
    model.expectedEditor = null;
    model.stretchBase = null;
  }

  async function takeStep(step, shown) {
    switch (step) {
      case 'capture':
        return capture(false);
      case 'clickWindow':
        return capture(true);
      case 'switchScreenshot':
        return switchScreenshot(shown);
      case 'generate':
        return generate(shown, 'finish');
      case 'stopMidStream':
        return generate(shown, 'stop');
      case 'lateReply':
        return generate(shown, 'late');
      case 'edit':
        return edit();
      case 'undo':
        return undo();
      case 'refine':
        return refine(shown);
      case 'keep':
        return settle(shown, true);
      case 'discard':
        return settle(shown, false);
      case 'restoreVersion':
        return restoreVersion(shown);
      case 'copy':
        return click(buttonNamed('Copy'), 'Copy');
      case 'exportPage':
        return exportPage(shown);
      case 'changeSettings':
        return changeSettings();
      case 'restart':
        return restart();
      case 'wait':
        return sleep(1500);
    }
  }

  // Answers that streamed on for a screenshot the user had left are kept with it once done.
  function settleLateAnswers() {
    for (let i = late.length - 1; i >= 0; i--) {
      const pending = late[i];
      if (Date.now() < pending.until && pending.until !== 0) continue;
      if (pending.until !== 0 && !pending.record.aborted) model.keep(pending.path, numberedMarkup(pending.answer));
      late.splice(i, 1);
    }
  }

  async function check() {
    settleLateAnswers();
    let faults = [];
    // What is saved or listed a moment after a step (an edit after its pause, a version list) may
    // still be on its way: the check passes once it holds within 5 s.
    await waitFor(async () => {
      const shown = await screen();
      const disk = readDisk(folders);
      faults = [...model.diskFaults(disk), ...model.screenFaults(shown, disk)];
      if (shown.unanswered.length) faults.push(`commands left unanswered: ${shown.unanswered.join(', ')}`);
      if (/AddressSanitizer|runtime error:/.test(app.logs.stderr)) faults.push('a sanitizer report on standard error');
      return faults.length === 0;
    }, { timeout: 5000, interval: 250, what: 'the invariants' }).catch(() => undefined);
    return faults;
  }

  test(`${STEPS} steps from seed ${SEED}`, { timeout: Math.max(240000, STEPS * 15000) }, async () => {
    const started = Date.now();
    const counts = {};
    for (let index = 1; index <= STEPS; index++) {
      let step = 'reading the window';
      let faults;
      try {
        const shown = await screen();
        step = model.chooseStep(random, shown, shown.list);
        counts[step] = (counts[step] ?? 0) + 1;
        history.push(`${index}:${step}`);
        if (LOG) console.log(`step ${index}: ${step} (${shown.panel}, ${shown.picture ?? 'no screenshot'})`);
        await takeStep(step, shown);
        faults = await check();
      } catch (error) {
        // The error's kind, its first line that says something, and where the walk was.
        const where = (error.stack ?? '').split('\n').find((line) => line.includes('walk.test.mjs') || line.includes('support.mjs') || line.includes('harness.mjs'));
        const said = error.message.split('\n').find((line) => line.trim() !== '') ?? '(no message)';
        faults = [`the step failed: ${error.name}: ${said}${where ? ` (${where.trim()})` : ''}`];
      }
      if (faults.length) {
        const grab = path.join(folders.base, `walk-fault-${SEED}-${index}.png`);
        const readable = await screen().then((now) => now, () => null);
        const waiting = readable ? readable.waiting.join(', ') || 'none' : 'the window could not be read';
        // A page that no longer answers: how long a trivial script takes now, the processes and
        // where their main threads are.
        let unanswering = '';
        if (!readable) {
          const asked = Date.now();
          const answer = await withTimeout(app.driver.executeScript('return 1'), 30000, 'a trivial script').then(
            () => `a trivial script answered after ${Date.now() - asked} ms`,
            (error) => `a trivial script failed after ${Date.now() - asked} ms: ${error.name}: ${error.message.split('\n')[0]}`,
          );
          const tree = processTree(app.driverPid).map((cols) => cols.join(' ')).join('\n');
          unanswering = `\n${answer}\nprocesses (pid ppid stat cpu rss seconds name):\n${tree}\n${mainThreadStacks(app.driverPid)}`;
        }
        try {
          execFileSync('import', ['-window', 'root', grab], { env: { ...process.env, ...x.env }, timeout: 15000 });
        } catch {}
        assert.fail(
          `walk seed ${SEED}, step ${index} (${step}): ${faults.join('; ')}\n` +
            `commands waiting for their answer: ${waiting}${unanswering}\n` +
            `replay: WALK_SEED=${SEED} WALK_STEPS=${index}\nlast steps: ${history.slice(-15).join(' ')}\nscreen: ${grab}\n` +
            `the app's last lines:\n${appReport(app.logs.stderr)}`,
        );
      }
    }
    console.log(`walk seed=${SEED} steps=${STEPS} seconds=${Math.round((Date.now() - started) / 1000)} answers=${answeredCount()} ${JSON.stringify(counts)}`);
  });
});
