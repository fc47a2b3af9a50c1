// Soak, driven on the real (release) test binary in one session: CAPTURES region captures (the
// shortcut opens the overlay, the page's `screenshot` command cuts a region), GENERATIONS
// generations driven on the page (the screenshot chosen in the list, Enter through XTest, the
// answer from the fake chat service in the editor and its score on screen, then the compare
// view's three modes clicked through) and EDITS edits typed into the editor through XTest (the
// preview and the score follow), interleaved so that every stretch of 100 operations holds each
// kind. Every 100 operations, 5 s after the last one (SETTLE_MS), it samples:
//  - PSS summed over the app's process and all its descendants (the page's and the preview's web
//    processes, the network process), from /proc/PID/smaps_rollup;
//  - open file descriptors and threads, of the UI process and of all of them;
//  - PSS per process, printed for the first and the last sample.
// A Return that never reached the page is pressed again (at most twice) and counted; a generation
// that still is not scored after 60 s ends the run with what the page showed and the keys it saw.
// Prints the samples; the slope of PSS over the samples after the first 100 operations (least
// squares, MiB per 100 operations) with its standard error; the growth per 100 operations of the
// rest; and, last, ratio=<PSS the slope's upper bound (slope + 2 standard errors) gives at the end,
// over the fitted PSS after the first 100 operations>.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startFakeOpenAI } from '../../tests/fake_openai/server.mjs';
import {
  appFolders,
  BINARY,
  findWindows,
  invoke,
  launchApp,
  panelShown,
  sleep,
  startXvfb,
  waitFor,
  windowInfo,
  xdotool,
} from '../../tests/e2e/harness.mjs';

const CAPTURES = Number(process.env.CAPTURES ?? 1000);
const GENERATIONS = Number(process.env.GENERATIONS ?? 200);
const EDITS = Number(process.env.EDITS ?? 200);
const SAMPLE_EVERY = Number(process.env.SAMPLE_EVERY ?? 100);
// Before each sample: the preview's renderer checks its memory every 2 s and gives back what
// documents already replaced held; what is given back then was garbage, not growth.
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 5000);

// The app's process (the one running the binary) and every descendant.
function appTree() {
  const parents = new Map();
  let root = null;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (fs.readlinkSync(`/proc/${entry}/exe`) === path.resolve(BINARY)) root = Number(entry);
    } catch {}
  }
  if (root === null) throw new Error(`no running ${BINARY}`);
  const tree = [root];
  for (let grown = true; grown; ) {
    grown = false;
    for (const [pid, parent] of parents) {
      if (!tree.includes(pid) && tree.includes(parent)) {
        tree.push(pid);
        grown = true;
      }
    }
  }
  return tree;
}

function pssKiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
}
const fdCount = (pid) => fs.readdirSync(`/proc/${pid}/fd`).length;
const threadCount = (pid) => Number(/^Threads:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

function sample(operations) {
  const tree = appTree();
  const [ui] = tree;
  let pss = 0;
  let fds = 0;
  let threads = 0;
  const byProcess = {};
  for (const pid of tree) {
    try {
      const own = pssKiB(pid);
      const name = `${fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim()}:${pid}`;
      byProcess[name] = Math.round(own / 1024);
      pss += own;
      fds += fdCount(pid);
      threads += threadCount(pid);
    } catch {} // a process that ended meanwhile
  }
  return { operations, processes: tree.length, pssMiB: pss / 1024, uiFds: fdCount(ui), uiThreads: threadCount(ui), fds, threads, byProcess };
}

function windowsOf(x) {
  const all = findWindows(x.display, '^Notewick$').map((id) => ({ id, ...windowInfo(x.display, id) }));
  return {
    overlay: all.find((w) => w.width === x.width && w.height === x.height && w.x === 0 && w.y === 0),
    main: all.find((w) => w.width > 100 && w.width < x.width),
  };
}

// One capture as a user makes it: the shortcut, a region, the file written and the page told.
// Counts the page's on_screenshot events (two captures in one second share a file name).
const shotsSeen = (app) => app.driver.executeScript('return window.__soakShots');

async function capture(x, app, index) {
  const before = await shotsSeen(app);
  xdotool(x.display, ['key', 'super+ctrl+a']);
  await waitFor(() => windowsOf(x).overlay?.mapped, { timeout: 10000, what: 'overlay shown' });
  const left = 100 + (index % 50) * 4;
  const reply = await invoke(app.driver, 'screenshot', { coords: { origin: [left, 120], target: [left + 240, 280] } });
  if (!reply.ok) throw new Error(`capture ${index}: ${reply.value}`);
  await waitFor(async () => (await shotsSeen(app)) > before, { timeout: 10000, what: 'capture announced' });
  await waitFor(
    () => {
      const { overlay, main } = windowsOf(x);
      return !overlay?.mapped && main?.mapped;
    },
    { timeout: 10000, what: 'overlay hidden' },
  );
}

const page = (app, script) => app.driver.executeScript(script);
// The generations whose first Return never reached the page (see generate).
const lostReturns = [];
const keys = (x, ...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: x.display } });

// Enter on the newest screenshot's preview, as a user generates; done once the answer is in the
// editor and scored on screen, and the compare view has been shown in each of its modes.
async function generate(x, app, index) {
  await page(app, "document.querySelector('.screenshot-list button')?.click()");
  await waitFor(async () => {
    const panel = await panelShown(app.driver);
    if (panel === 'screenshot-preview') return true;
    if (panel === 'present-notes') keys(x, 'key', 'b');
    return false;
  }, { timeout: 15000, interval: 200, what: `the preview (generation ${index})` });
  await page(app, 'document.activeElement && document.activeElement.blur()');
  keys(x, 'windowactivate', '--sync', String(windowsOf(x).main.id));
  // Now and then (about 1 generation in 150, right after a capture) the Return sent through XTest
  // never reaches the page (no keydown at all) though the main window has the X focus; it is
  // pressed again then, and counted.
  for (let press = 1; ; press++) {
    const before = await page(app, 'return window.__soakEnters');
    keys(x, 'key', 'Return');
    try {
      await waitFor(async () => (await page(app, 'return window.__soakEnters')) > before, { timeout: 5000, interval: 100, what: 'Return on the page' });
      break;
    } catch (error) {
      if (press === 3) throw error;
      lostReturns.push(index);
    }
  }
  try {
    await waitFor(
      () => page(app, "return !document.querySelector('.results-progress') && !!document.querySelector('.cm-content') && !!document.querySelector('.results-score-scored')"),
      { timeout: 60000, interval: 100, what: `generation ${index} scored` },
    );
  } catch (error) {
    // What the page shows instead: the panel, whether an answer still streams, the editor, the score's badge.
    const panel = await panelShown(app.driver).catch(() => null);
    const shown = await page(app, `return JSON.stringify({
      progress: document.querySelector('.results-progress')?.innerText ?? null,
      editor: !!document.querySelector('.cm-content'),
      score: document.querySelector('.results-score')?.innerText ?? null,
      notice: document.querySelector('[role=alert]')?.innerText ?? null,
      focused: document.hasFocus(),
      keys: (window.__soakKeys || []).slice(-4),
    })`).catch((failure) => `(the page did not answer: ${failure.message})`);
    const focus = (() => {
      try {
        return `X focus ${keys(x, 'getwindowfocus').toString().trim()}, active ${keys(x, 'getactivewindow').toString().trim()}, main ${windowsOf(x).main?.id}`;
      } catch (failure) {
        return `X focus unknown (${failure.message})`;
      }
    })();
    error.message += `; the page shows panel ${panel}, ${shown}; ${focus}`;
    throw error;
  }
  for (let mode = 0; mode < 3; mode++) {
    await page(app, `document.querySelectorAll('.compare-controls button')[${mode}]?.click()`);
    await sleep(200);
  }
}

// Typed into the editor through XTest; done once the editor holds it.
async function edit(x, app, index) {
  if (!(await page(app, "return !!document.querySelector('.cm-content')"))) return generate(x, app, index);
  await page(app, "const c = document.querySelector('.cm-content'); c.focus(); const s = getSelection(); s.selectAllChildren(c); s.collapseToEnd();");
  const word = `e${index}x`;
  keys(x, 'type', '--delay', '5', word);
  await waitFor(() => page(app, `return document.querySelector('.cm-content').innerText.includes(${JSON.stringify(word)})`), {
    timeout: 10000,
    what: `edit ${index} in the editor`,
  });
}

const x = await startXvfb({ width: 1280, height: 800 });
await x.startWindowManager();
const fake = await startFakeOpenAI();
const folders = appFolders();
const screenshot = path.join(folders.screenshots, '2024-01-01_00-00-00.png');
fs.mkdirSync(folders.screenshots, { recursive: true });
execFileSync('convert', ['-size', '1280x800', 'xc:#2a9d8f', `PNG32:${screenshot}`]);
const settingsFile = path.join(folders.configHome, 'io.notewick.Notewick', 'settings.json');
fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
fs.writeFileSync(settingsFile, JSON.stringify({ baseUrl: fake.baseUrl('stream', 500, 3000), model: 'fake-vision' }));
const app = await launchApp({ x, folders });
const samples = [];
try {
  await waitFor(() => app.driver.executeScript("return !!document.querySelector('.results-panel, .settings-panel')"), {
    what: 'the main view',
  });
  await app.driver.executeScript(`window.__soakShots = 0;
    window.__soakKeys = [];
    window.__soakEnters = 0;
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') window.__soakEnters += 1;
    }, true);
    document.addEventListener('keydown', (event) => {
      const at = (element) => element ? element.tagName + (element.className ? '.' + String(element.className).split(' ')[0] : '') : null;
      window.__soakKeys.push({ key: event.key, target: at(event.target), active: at(document.activeElement), prevented: event.defaultPrevented,
        mods: [event.shiftKey, event.ctrlKey, event.altKey, event.metaKey].map(Number).join('') });
      if (window.__soakKeys.length > 20) window.__soakKeys.shift();
    }, true);
    document.addEventListener('notewick:event', (event) => {
      if (JSON.parse(event.detail).event === 'on_screenshot') window.__soakShots += 1;
    });`);
  await sleep(2000);
  samples.push(sample(0));
  // Each kind in proportion to its count (1,000:200:200 gives five captures, a generation and an
  // edit), so that every stretch of operations holds each kind.
  const plan = [];
  const total = CAPTURES + GENERATIONS + EDITS;
  const kinds = [['capture', CAPTURES], ['generate', GENERATIONS], ['edit', EDITS]].map(([kind, count]) => ({ kind, count, done: 0 }));
  for (let n = 1; n <= total; n++) {
    // The kind furthest behind its share of the first n operations goes next.
    const next = kinds.reduce((a, b) => (b.count * n / total - b.done > a.count * n / total - a.done ? b : a));
    plan.push([next.kind, next.done++]);
  }
  const started = Date.now();
  for (const [done, [kind, index]] of plan.entries()) {
    if (kind === 'capture') await capture(x, app, index);
    else if (kind === 'generate') await generate(x, app, index);
    else await edit(x, app, index);
    if ((done + 1) % SAMPLE_EVERY === 0 || done + 1 === plan.length) {
      fake.reset();
      await sleep(SETTLE_MS); // lets work started by the last operation end
      const taken = sample(done + 1);
      samples.push(taken);
      console.error(`${taken.operations} operations, ${((Date.now() - started) / 1000).toFixed(0)} s: ${JSON.stringify(taken)}`);
    }
  }
  console.log('operations  processes  PSS MiB  UI fds  UI threads  all fds  all threads');
  for (const s of samples) {
    console.log(
      [s.operations, s.processes, s.pssMiB.toFixed(1), s.uiFds, s.uiThreads, s.fds, s.threads]
        .map((v, i) => String(v).padStart([10, 11, 9, 8, 12, 9, 13][i]))
        .join(''),
    );
  }
  // The first 100 operations warm the app up (the preview's web process starts, caches fill).
  const first = samples.find((s) => s.operations >= SAMPLE_EVERY) ?? samples.at(-1);
  const last = samples.at(-1);
  const hundreds = (last.operations - first.operations) / SAMPLE_EVERY;
  const growth = (key) => (hundreds > 0 ? (last[key] - first[key]) / hundreds : 0);
  console.log(`operations: ${CAPTURES} captures, ${GENERATIONS} generations, ${EDITS} preview edits`);
  console.log(`Return pressed again (the first never reached the page): ${lostReturns.length} time(s)${lostReturns.length ? `, generations ${lostReturns.join(', ')}` : ''}`);
  console.log(`growth per ${SAMPLE_EVERY} operations after the first ${SAMPLE_EVERY}: PSS ${growth('pssMiB').toFixed(2)} MiB, UI fds ${growth('uiFds').toFixed(2)}, UI threads ${growth('uiThreads').toFixed(2)}, all fds ${growth('fds').toFixed(2)}, all threads ${growth('threads').toFixed(2)}`);
  console.log(`PSS MiB by process after the first ${SAMPLE_EVERY}: ${JSON.stringify(first.byProcess)}; at the end: ${JSON.stringify(last.byProcess)}`);
  // Least squares over the samples after the warm-up: slope and its standard error.
  const fitted = samples.filter((s) => s.operations >= first.operations);
  const n = fitted.length;
  const mx = fitted.reduce((a, s) => a + s.operations, 0) / n;
  const my = fitted.reduce((a, s) => a + s.pssMiB, 0) / n;
  const sxx = fitted.reduce((a, s) => a + (s.operations - mx) ** 2, 0);
  const slope = sxx > 0 ? fitted.reduce((a, s) => a + (s.operations - mx) * (s.pssMiB - my), 0) / sxx : 0;
  const residual = fitted.reduce((a, s) => a + (s.pssMiB - (my + slope * (s.operations - mx))) ** 2, 0);
  const error = n > 2 && sxx > 0 ? Math.sqrt(residual / (n - 2) / sxx) : Infinity;
  const start = my + slope * (first.operations - mx);
  const span = last.operations - first.operations;
  console.log(`PSS slope over ${n} samples after the first ${SAMPLE_EVERY}: ${(slope * 100).toFixed(2)} ± ${(error * 100).toFixed(2)} MiB per 100 operations (fitted ${start.toFixed(1)} MiB at ${first.operations})`);
  console.log(`load average at the end: ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  console.log(`ratio=${((start + (slope + 2 * error) * span) / start).toFixed(3)}`);
} catch (error) {
  console.error(app.logs.stderr.slice(-20000));
  throw error;
} finally {
  await app.quit();
  await fake.close();
  await x.stop();
}
