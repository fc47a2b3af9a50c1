// Streaming as the user meets it, on the release test binary under Xvfb and openbox: Enter on the
// page (a real key through XTest) with a screenshot in the preview, the page asks for the
// generation, the fake service on loopback streams the answer, and the first characters are
// drawn in the editor, seen in the screen's pixels. One clock: CLOCK_MONOTONIC, on which
// enter_and_watch stamps the key and the drawing, and to which the service's stamp of its first
// piece (this process's performance clock) is converted.
//  - latency: Enter -> characters drawn, and its part from the service's first piece written to
//    the characters drawn (the back end, the bridge, the page and the editor), medians of RUNS;
//  - CPU: every process of the app (the binary and its descendants: web and network processes)
//    from Enter until the answer is whole in the editor, while ANSWER_BYTES stream over STREAM_MS,
//    against the reference of the same answer sent whole after STREAM_MS, alternating, RUNS each.
// Prints the figures with the load average and, last, ratio=<streamed CPU over whole CPU>.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { startFakeOpenAI } from '../../tests/fake_openai/server.mjs';
import { windowsOf } from '../../tests/e2e/capture-support.mjs';
import { appFolders, BINARY, IDENTIFIER, invoke, js, launchApp, panelShown, sleep, startXvfb, waitFor } from '../../tests/e2e/harness.mjs';
import { appCpuSeconds } from './app_cpu.mjs';

const [watcher] = process.argv.slice(2);
const RUNS = Number(process.env.RUNS ?? 5);
const ANSWER_BYTES = 30000;
const STREAM_MS = Number(process.env.STREAM_MS ?? 8000);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
// This process's performance clock (ms since its time origin) on CLOCK_MONOTONIC, in ms.
const monotonicMs = (performanceMs) => performanceMs + (Number(process.hrtime.bigint()) / 1e6 - performance.now());

const appCpu = () => appCpuSeconds(BINARY);

const editorText = (driver) =>
  js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText.replace(/\\n$/, '') : null");
// The answer's markup is well over this many characters.
const answerLength = 1000;
const finished = async (driver, length) =>
  (await js(driver, "return !document.querySelector('.results-progress')")) && ((await editorText(driver))?.length ?? 0) >= length;

// The list's `index`th screenshot opened in its preview, where Enter generates; nothing focused.
async function openScreenshot(x, app, index) {
  await waitFor(() => js(app.driver, `const b = document.querySelectorAll('.screenshot-list button'); return b.length >= ${SCREENSHOTS}`), {
    what: 'every screenshot listed',
  });
  await js(app.driver, `document.querySelectorAll('.screenshot-list button')[${index}].click()`);
  await toPreview(x, app);
}

async function toPreview(x, app) {
  await waitFor(async () => {
    const panel = await panelShown(app.driver);
    if (panel === 'screenshot-preview') return true;
    if (panel === 'present-notes') execFileSync('xdotool', ['key', 'b'], { env: { ...process.env, ...x.env } });
    return false;
  }, { timeout: 15000, interval: 200, what: 'the preview panel' });
  await js(app.driver, 'document.activeElement && document.activeElement.blur()');
}

// Enter through XTest, then what the editor's first line shows; `stop()` ends the watch and
// answers the press's moment and each change (CLOCK_MONOTONIC, ms).
function enterAndWatch(x, rect, background) {
  const child = spawn(watcher, [rect.x, rect.y, rect.width, rect.height, background].map(String), { env: { ...process.env, ...x.env } });
  let out = '';
  let err = '';
  child.stdout.on('data', (data) => (out += data));
  child.stderr.on('data', (data) => (err += data));
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const pressed = waitFor(() => /pressed_ns=/.test(out) || child.exitCode !== null, { timeout: 10000, interval: 5, what: 'the key sent' });
  return {
    pressed,
    async stop() {
      child.kill('SIGTERM');
      const { code, signal } = await ended;
      if (code !== null && code !== 0) throw new Error(`enter_and_watch: ${err || `status ${code}`}`);
      const at = (line) => Number(line.match(/_ns=(\d+)/)[1]) / 1e6;
      const lines = out.split('\n').filter(Boolean);
      return {
        pressed: at(lines[0]),
        changes: lines.slice(1).map((line) => ({ at: at(line), characters: / characters=1/.test(line) })),
        signal,
      };
    },
  };
}

const x = await startXvfb();
await x.startWindowManager();
const fake = await startFakeOpenAI();
const folders = appFolders();
fs.mkdirSync(folders.screenshots, { recursive: true });
// One screenshot per generation: each starts on an empty editor (a screenshot with a result shows
// its code until the new answer's first characters, which would be the same pixels).
const SCREENSHOTS = 1 + 2 * RUNS;
execFileSync('convert', ['-size', '1280x800', 'xc:#2a9d8f', `PNG32:${path.join(folders.screenshots, '2024-01-01_00-00-00.png')}`]);
for (let i = 1; i < SCREENSHOTS; i++) {
  fs.copyFileSync(path.join(folders.screenshots, '2024-01-01_00-00-00.png'), path.join(folders.screenshots, `2024-01-01_00-00-${String(i).padStart(2, '0')}.png`));
}
const settingsFile = path.join(folders.configHome, IDENTIFIER, 'settings.json');
fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
const streamed = fake.baseUrl('stream', STREAM_MS, ANSWER_BYTES);
const whole = fake.baseUrl('whole', ANSWER_BYTES, STREAM_MS);
fs.writeFileSync(settingsFile, JSON.stringify({ baseUrl: streamed, model: 'fake-vision' }));
const app = await launchApp({ x, folders });
const useService = async (baseUrl) => {
  const reply = await invoke(app.driver, 'store_service_settings', { settings: { baseUrl } });
  if (!reply.ok) throw new Error(reply.value);
};
try {
  const main = await waitFor(() => windowsOf(x).main?.mapped && windowsOf(x).main, { what: 'main window' });
  await waitFor(async () => ['present-notes', 'screenshot-preview'].includes(await panelShown(app.driver)), { timeout: 20000, what: 'the main view' });
  await openScreenshot(x, app, 0);
  // A first generation, driven the same way, shows where the editor draws its first lines.
  // (A key sent before the window manager has given the window the focus is lost: sent again.)
  for (let attempt = 0; attempt < 5 && fake.requests.length === 0; attempt++) {
    execFileSync('xdotool', ['windowactivate', '--sync', String(main.id)], { env: { ...process.env, ...x.env } });
    execFileSync('xdotool', ['key', 'Return'], { env: { ...process.env, ...x.env } });
    await waitFor(() => fake.requests.length > 0, { timeout: 3000, what: 'the request' }).catch(() => null);
  }
  // Where the editor is while an answer streams in (the finished result's layout may differ).
  const place = await waitFor(
    () =>
      js(app.driver, `const c = document.querySelector('.cm-content');
        if (!c || !document.querySelector('.results-progress') || !c.innerText.trim()) return null;
        const r = c.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, inner: window.innerHeight,
          background: getComputedStyle(document.querySelector('.cm-editor')).backgroundColor };`),
    { timeout: STREAM_MS * 2, interval: 20, what: 'the editor while the first answer streams' },
  );
  await waitFor(() => finished(app.driver, answerLength), { timeout: STREAM_MS * 4, interval: 200, what: 'the first answer in the editor' });
  const shown = windowsOf(x).main;
  // The page fills the window below the menu bar.
  const top = shown.y + (shown.height - place.inner) + Math.round(place.top);
  const rect = { x: shown.x + Math.round(place.left) + 4, y: top + 2, width: Math.min(300, Math.round(place.width) - 8), height: 16 };
  const [r, g, b] = place.background.match(/\d+/g).map(Number);
  const background = ((r << 16) | (g << 8) | b).toString(16).padStart(6, '0');
  console.log(`editor's first line on screen: ${rect.width}x${rect.height}+${rect.x}+${rect.y}, background #${background}`);

  const latency = { total: [], request: [], fromService: [] };
  const cpu = { streamed: [], whole: [] };
  const loadBefore = load();
  let next = 1;
  for (let i = 0; i < RUNS; i++) {
    for (const [kind, baseUrl] of [['streamed', streamed], ['whole', whole]]) {
      await useService(baseUrl);
      await openScreenshot(x, app, next++);
      execFileSync('xdotool', ['windowactivate', '--sync', String(main.id)], { env: { ...process.env, ...x.env } });
      await sleep(300);
      fake.reset();
      const before = appCpu();
      const watch = enterAndWatch(x, rect, `0x${background}`);
      await watch.pressed;
      await waitFor(() => finished(app.driver, answerLength), { timeout: STREAM_MS * 4, interval: 100, what: `the ${kind} answer in the editor` });
      cpu[kind].push(appCpu() - before);
      const seen = await watch.stop();
      if (kind === 'streamed') {
        // The generation's request (the page may ask for more, the model list say).
        const record = fake.requests.find((request) => request.firstPieceAt);
        if (!record) throw new Error(`no streamed request among ${fake.requests.map((request) => request.path).join(' ')}`);
        const firstPiece = monotonicMs(record.firstPieceAt - performance.timeOrigin);
        const drawn = seen.changes.find((change) => change.characters && change.at >= firstPiece);
        if (!drawn) throw new Error(`no characters drawn after the first piece (at ${firstPiece}): ${JSON.stringify(seen)}`);
        latency.total.push(drawn.at - seen.pressed);
        latency.request.push(firstPiece - seen.pressed);
        latency.fromService.push(drawn.at - firstPiece);
      }
    }
  }
  const list = (values) => values.map((v) => v.toFixed(1)).join(' ');
  console.log(`runs=${RUNS} answer=${ANSWER_BYTES} B over ${STREAM_MS} ms; load before ${loadBefore}, after ${load()}`);
  console.log(`Enter -> first characters drawn in the editor: median ${median(latency.total).toFixed(1)} ms (${list(latency.total)})`);
  console.log(`  Enter -> the service writes the first piece (page, screenshot read-back, request): median ${median(latency.request).toFixed(1)} ms (${list(latency.request)})`);
  console.log(`  the service's first piece written -> drawn (back end, bridge, page, editor): median ${median(latency.fromService).toFixed(1)} ms (${list(latency.fromService)})`);
  console.log(`app CPU (all its processes) from Enter to the answer whole, streamed: median ${median(cpu.streamed).toFixed(2)} s (${cpu.streamed.map((v) => v.toFixed(2)).join(' ')})`);
  console.log(`app CPU, the same answer sent whole after ${STREAM_MS} ms (reference): median ${median(cpu.whole).toFixed(2)} s (${cpu.whole.map((v) => v.toFixed(2)).join(' ')})`);
  console.log(`ratio=${(median(cpu.streamed) / median(cpu.whole)).toFixed(2)}`);
} catch (error) {
  console.error(`panel ${await panelShown(app.driver).catch(() => '?')}, requests ${fake.requests.length}, editor ${(await editorText(app.driver).catch(() => ''))?.length}`);
  console.error(app.logs.stderr.slice(-3000));
  throw error;
} finally {
  await app.quit();
  await fake.close();
  await x.stop();
}
