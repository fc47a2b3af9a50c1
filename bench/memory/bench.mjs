// Memory of the app at the states a user passes through, on the real (release) test binary under
// Xvfb, driven through the page: PSS (proportional set size: shared pages split between their
// users) of each of the app's processes, from /proc/PID/smaps_rollup, at
//   1. idle after start (a screenshot listed, nothing opened; the reference);
//   2. after one generation: the answer in the editor and the preview, "Match N%" shown;
//   3. the compare view open (the screenshot and the render side by side);
//   4. the results closed again (back to the screenshot), past the time the renderer is kept.
// Web processes are named by the state they first appeared in. Each figure comes with the load
// average. Last line: ratio=<the larger of states 2 and 3 over state 1> (target at most 1.5).
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, appFolders, js, launchApp, sleep, startXvfb, waitFor, withTimeout } from '../../tests/e2e/harness.mjs';
import { startQueuedService } from '../../tests/e2e/queued-service.mjs';

// WebDriver's client is installed with the end-to-end tests.
const { By } = createRequire(new URL('../../tests/e2e/harness.mjs', import.meta.url))('selenium-webdriver');
const RELEASE_AFTER_MS = Number(process.env.RELEASE_AFTER_MS ?? 25000);

const ANSWER =
  '<header class="flex items-center justify-between px-8 py-4 bg-slate-800 text-white"><h1 class="text-2xl font-bold">Acme</h1>' +
  '<nav class="space-x-6 text-sm"><a href="#">Home</a><a href="#">Plans</a></nav></header>' +
  '<main class="grid grid-cols-3 gap-6 p-8">' +
  ['Starter', 'Team', 'Company']
    .map((n) => `<section class="rounded-xl border p-6 shadow-sm"><h2 class="text-xl font-semibold">${n}</h2><p class="mt-2 text-gray-600">For a ${n.toLowerCase()}.</p><button class="mt-4 rounded-lg bg-blue-600 px-4 py-2 text-white">Choose</button></section>`)
    .join('') +
  '</main>';

// The app's processes: the binary and its descendants, with their names and PSS in KiB.
function processes() {
  const all = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      let exe = '';
      try {
        exe = fs.readlinkSync(`/proc/${entry}/exe`);
      } catch {}
      all.set(Number(entry), { ppid, exe, name: fs.readFileSync(`/proc/${entry}/comm`, 'utf8').trim() });
    } catch {}
  }
  const roots = [...all].filter(([, p]) => p.exe === path.resolve(BINARY)).map(([pid]) => pid);
  const tree = new Set(roots);
  for (let grown = true; grown; ) {
    grown = false;
    for (const [pid, p] of all) if (!tree.has(pid) && tree.has(p.ppid)) (tree.add(pid), (grown = true));
  }
  const found = [];
  for (const pid of tree) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      found.push({ pid, name: all.get(pid).name, pss: Number(rollup.match(/^Pss:\s+(\d+)/m)[1]) });
    } catch {}
  }
  return found;
}

const firstSeen = new Map();
function measure(state) {
  const list = processes();
  for (const p of list) if (!firstSeen.has(p.pid)) firstSeen.set(p.pid, state);
  const rows = list.map((p) => `${p.name === 'notewick-test' ? 'app' : p.name}[${firstSeen.get(p.pid)}]=${(p.pss / 1024).toFixed(0)}`);
  const total = list.reduce((sum, p) => sum + p.pss, 0) / 1024;
  console.log(`${state}: total_pss_mib=${total.toFixed(0)} ${rows.join(' ')} load=${os.loadavg()[0].toFixed(1)}`);
  return total;
}

const x = await startXvfb({ width: 1280, height: 800 });
const service = await startQueuedService();
const folders = appFolders();
fs.mkdirSync(folders.screenshots, { recursive: true });
execFileSync('convert', ['-size', '1280x800', 'xc:white', '-fill', '#1e293b', '-draw', 'rectangle 0,0 1280,64', `PNG32:${path.join(folders.screenshots, '2024-07-01_12-00-00.png')}`]);
const app = await launchApp({ x, folders, env: { OPENAI_BASE_URL: service.baseUrl, NOTEWICK_VISION_MODEL: 'bench-vision' } });
const { driver } = app;
const click = async (xpath) => withTimeout((await waitFor(async () => (await driver.findElements(By.xpath(xpath)))[0], { what: xpath })).click(), 10000, xpath);
try {
  await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button'))).length === 1, { timeout: 20000, what: 'the listed screenshot' });
  await sleep(10000);
  const idle = measure('start');

  service.answerWith(ANSWER);
  await withTimeout(driver.findElement(By.css('.screenshot-list button')).click(), 10000, 'choose the screenshot');
  await click("//button[starts-with(normalize-space(), 'Generate code from screenshot')]");
  await waitFor(async () => /Match \d+%/.test(await js(driver, 'return document.body.innerText')), { timeout: 60000, what: '"Match N%"' });
  await sleep(5000);
  const generated = measure('generated');

  await click("//button[normalize-space()='Side by side']");
  await waitFor(() => js(driver, "return [...document.querySelectorAll('.compare-view img, .compare-stack img')].some((i) => i.complete && i.naturalWidth > 0)"), { what: 'the compare pictures' });
  await sleep(3000);
  const compared = measure('compare');

  await js(driver, "document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent('keydown', { key: 'b', bubbles: true }));");
  await sleep(RELEASE_AFTER_MS);
  measure('closed');

  console.log(`generated/start=${(generated / idle).toFixed(2)} compare/start=${(compared / idle).toFixed(2)} (target 1.5)`);
  console.log(`ratio=${(Math.max(generated, compared) / idle).toFixed(2)}`);
} finally {
  await app.quit();
  await service.close();
  await x.stop();
  fs.rmSync(folders.base, { recursive: true, force: true });
}
