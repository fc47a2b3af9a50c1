// Soak, driven on the real (release) test binary in one session: CAPTURES region captures (the
// shortcut opens the overlay, the page's `screenshot` command cuts a region), GENERATIONS
// generations against the fake chat service and EDITS edits of the preview, interleaved so that
// every stretch of 100 operations holds each kind. Every 100 operations, 5 s after the last one
// (SETTLE_MS), it samples:
//  - PSS summed over the app's process and all its descendants (the page's and the preview's web
//    processes, the network process), from /proc/PID/smaps_rollup;
//  - open file descriptors and threads, of the UI process and of all of them;
//  - PSS per process, printed for the first and the last sample.
// Prints the samples, the growth per 100 operations after the first 100, and, last,
// ratio=<PSS at the end over PSS after the first 100 operations>.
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

async function generate(app, screenshot, index) {
  const reply = await invoke(app.driver, 'generate_markup', {
    filePath: screenshot,
    apiKey: '',
    prompt: `soak ${index}`,
    generationId: `soak-${index}`,
    imageSize: 512,
  });
  if (!reply.ok) throw new Error(`generation ${index}: ${reply.value}`);
}

async function edit(app, index) {
  const markup = `<div class="p-${index % 8} bg-red-${(index % 9) + 1}00"><h1 class="text-xl">Edit ${index}</h1>${'<p>line</p>'.repeat(index % 40)}</div>`;
  const reply = await invoke(app.driver, 'load_preview', { markup });
  if (!reply.ok) throw new Error(`edit ${index}: ${reply.value}`);
}

const x = await startXvfb({ width: 1280, height: 800 });
await x.startWindowManager();
const fake = await startFakeOpenAI();
const folders = appFolders();
const screenshot = path.join(folders.screenshots, '2024-01-01_00-00-00.png');
fs.mkdirSync(folders.screenshots, { recursive: true });
execFileSync('convert', ['-size', '1280x800', 'xc:#2a9d8f', `PNG32:${screenshot}`]);
const app = await launchApp({ x, folders, env: { OPENAI_BASE_URL: fake.baseUrl('whole', 3000) } });
const samples = [];
try {
  await waitFor(() => app.driver.executeScript("return !!document.querySelector('.results-panel, .settings-panel')"), {
    what: 'the main view',
  });
  await app.driver.executeScript(`window.__soakShots = 0;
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
    else if (kind === 'generate') await generate(app, screenshot, index);
    else await edit(app, index);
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
  console.log(`growth per ${SAMPLE_EVERY} operations after the first ${SAMPLE_EVERY}: PSS ${growth('pssMiB').toFixed(2)} MiB, UI fds ${growth('uiFds').toFixed(2)}, UI threads ${growth('uiThreads').toFixed(2)}, all fds ${growth('fds').toFixed(2)}, all threads ${growth('threads').toFixed(2)}`);
  console.log(`PSS MiB by process after the first ${SAMPLE_EVERY}: ${JSON.stringify(first.byProcess)}; at the end: ${JSON.stringify(last.byProcess)}`);
  console.log(`ratio=${(last.pssMiB / first.pssMiB).toFixed(3)}`);
} catch (error) {
  console.error(app.logs.stderr.slice(-3000));
  throw error;
} finally {
  await app.quit();
  await fake.close();
  await x.stop();
}
