// What the user waits for once an answer has arrived, on the real (release) test binary under
// Xvfb, driven through the page as a user does (a screenshot chosen, "Generate" clicked):
//  - the preview: the last byte of the answer leaves the chat service -> the final page drawn on
//    the screen (a colour only the last piece brings, seen in the X server's pixels);
//  - the score: the same last byte -> "Match N%" drawn in the page (the frame after it appeared).
// Both ends are read on the system's wall clock (CLOCK_REALTIME: Node, the page and pixel_wait).
// The screenshot is 1280x800. The first generation after the start is "first" (the renderer was
// made when the results opened, while the answer streamed); the others are warm.
// References from the same run, on the same instance:
//  - for the preview, the same answers with an empty script element, which the preview shows by
//    loading a new document whose runtime styles it afresh (as every answer was shown before);
//  - for the score, `score_markup` of the same markup called on its own from the page.
// BENCH_TIMELINE=1 also prints, per run, the page's commands and replies after the last byte (ms);
// BENCH_GRAB=<file.png> keeps a grab of the screen after the first generation.
// Each figure is printed with the load average at the time. Last line: ratio=<the larger of the
// preview's (in place over reloaded) and the score's (on screen over score_markup alone)>.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { appFolders, findWindows, invoke, js, launchApp, sleep, startXvfb, waitFor, windowInfo, withTimeout } from '../../tests/e2e/harness.mjs';

// WebDriver's client is installed with the end-to-end tests.
const { By } = createRequire(new URL('../../tests/e2e/harness.mjs', import.meta.url))('selenium-webdriver');

const RUNS = Number(process.env.RUNS ?? 5);
const PROBE = process.env.PIXEL_WAIT;
const now = () => performance.timeOrigin + performance.now();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const GENERATE = "//button[starts-with(normalize-space(), 'Generate code from screenshot')]";
const load = () => os.loadavg()[0].toFixed(1);

// A page like a generated one: a header, text, a form, cards. The answer differs a little from
// the screenshot (as answers do), and ends with a band whose colour only the last piece carries.
const page = (title) =>
  '<header class="flex items-center justify-between px-8 py-4 bg-slate-800 text-white">' +
  `<h1 class="text-2xl font-bold">${title}</h1><nav class="space-x-6 text-sm"><a href="#">Home</a><a href="#">Plans</a><a href="#">Help</a></nav></header>` +
  '<main class="grid grid-cols-3 gap-6 p-8">' +
  ['Starter', 'Team', 'Company']
    .map(
      (name, i) =>
        `<section class="rounded-xl border border-gray-200 p-6 shadow-sm"><h2 class="text-xl font-semibold">${name}</h2>` +
        `<p class="mt-2 text-gray-600">Everything a ${name.toLowerCase()} needs to start, with ${i + 2} seats.</p>` +
        `<button class="mt-4 rounded-lg bg-blue-600 px-4 py-2 text-white">Choose ${name}</button></section>`,
    )
    .join('') +
  '</main><form class="mx-8 flex gap-4"><input class="flex-1 rounded border px-3 py-2" placeholder="Email address">' +
  '<button class="rounded bg-emerald-600 px-4 py-2 text-white">Subscribe</button></form>';
const TARGET = page('Acme plans');
// Two band colours, taken in turn, so that each run's final page shows a colour its previews did not.
const BANDS = [
  { cls: 'bg-fuchsia-600', rgb: [192, 38, 211] },
  { cls: 'bg-amber-500', rgb: [245, 158, 11] },
];
const band = (which) => `<div class="${which.cls} fixed left-0 top-0 h-40 w-full"></div>`;

// A streaming chat service: every piece but the last over about 1.5 s, then a pause that lets the
// page's throttled previews land, then the last piece and the end in one write, whose time is kept.
function startService() {
  const queue = [];
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      const next = queue.shift();
      const content = '```json\n' + JSON.stringify({ markup: next.markup, short_description: 'Plans' }) + '\n```';
      const tail = content.length - content.lastIndexOf('<div ');
      const head = content.slice(0, content.length - tail);
      const event = (delta, finish = null) =>
        `data: ${JSON.stringify({ id: 'c', object: 'chat.completion.chunk', choices: [{ index: 0, delta, finish_reason: finish }] })}\n\n`;
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
      res.write(event({ role: 'assistant', content: '' }));
      const pieces = head.match(/[\s\S]{1,40}/g);
      let at = 0;
      const tick = () => {
        if (at < pieces.length) {
          res.write(event({ content: pieces.slice(at, at + 2).join('') }));
          at += 2;
          setTimeout(tick, 1500 / (pieces.length / 2));
          return;
        }
        setTimeout(async () => {
          await next.beforeLast?.();
          res.end(event({ content: content.slice(-tail) }) + event({}, 'stop') + 'data: [DONE]\n\n');
          next.lastByteAt = now();
          next.sent();
        }, 1500);
      };
      tick();
    });
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({
        baseUrl: `http://127.0.0.1:${server.address().port}/v1`,
        answer: (entry) => queue.push(entry),
        close: () => new Promise((done) => server.close(done)),
      }),
    ),
  );
}

// Arms the page: the first "Match N%" after no score was shown (the answer streams meanwhile) is
// timed at the frame after it appeared.
const armScoreWatch = (driver) =>
  js(
    driver,
    `window.__scoreShownAt = null;
     window.__timeline = [];
     if (!window.__timelineHooked) {
       window.__timelineHooked = true;
       const t = () => performance.timeOrigin + performance.now();
       const names = new Map();
       document.addEventListener('notewick:invoke', (e) => { const m = JSON.parse(e.detail); names.set(m.id, m.cmd); window.__timeline.push([m.cmd, t()]); }, true);
       document.addEventListener('notewick:reply', (e) => { const m = JSON.parse(e.detail); window.__timeline.push([(names.get(m.id) ?? '?') + ' reply', t()]); }, true);
     }
     let armed = false;
     const look = () => {
       const badge = document.querySelector('.results-score-scored');
       if (!badge) { armed = true; return; }
       if (!armed || window.__scoreShownAt !== null || !/Match \\d+%/.test(badge.textContent)) return;
       watch.disconnect();
       requestAnimationFrame(() => { window.__scoreShownAt = performance.timeOrigin + performance.now(); });
     };
     const watch = new MutationObserver(look);
     watch.observe(document.body, { subtree: true, childList: true, characterData: true });
     look();`,
  );

// The preview's place on the screen: a point inside its top band.
async function previewPoint(app, x) {
  const rect = await js(app.driver, "const r = document.querySelector('.markup-preview').getBoundingClientRect(); return [r.left, r.top];");
  const window = findWindows(x.display, 'Notewick').map((id) => windowInfo(x.display, id)).find((w) => w.mapped && w.width < x.width);
  return [Math.round(window.x + rect[0] + 30), Math.round(window.y + rect[1] + 30)];
}

async function generateOnce(app, x, service, markup, colour, point) {
  let probed = Promise.resolve(null);
  let sent;
  const entry = { markup, sent: () => sent() };
  const done = new Promise((resolve) => (sent = resolve));
  entry.beforeLast = async () => {
    await armScoreWatch(app.driver);
    if (point === null) return;
    // The probe looks at the screen from before the last byte leaves.
    const probe = spawn(PROBE, [String(point[0]), String(point[1]), ...colour.map(String), '20000'], {
      env: { ...process.env, ...x.env },
    });
    let out = '';
    probe.stdout.on('data', (chunk) => (out += chunk));
    probed = new Promise((resolve) => probe.on('exit', (code) => resolve(code === 0 ? Number(out.match(/seen_at_ms=([\d.]+)/)[1]) : null)));
    await sleep(100);
  };
  service.answer(entry);
  // Back from the results to the screenshot ("b"), as a user asks for another answer.
  if ((await app.driver.findElements(By.xpath(GENERATE))).length === 0) {
    await js(app.driver, "document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent('keydown', { key: 'b', bubbles: true }));");
  }
  const generate = await waitFor(async () => (await app.driver.findElements(By.xpath(GENERATE)))[0], { timeout: 10000, what: 'Generate' });
  await withTimeout(generate.click(), 10000, 'Generate');
  await withTimeout(done, 30000, 'the answer');
  const previewAt = await withTimeout(probed, 25000, 'the final preview on screen');
  const scoreAt = await waitFor(() => js(app.driver, 'return window.__scoreShownAt'), { timeout: 20000, interval: 20, what: '"Match N%"' });
  if (process.env.BENCH_TIMELINE) {
    const timeline = await js(app.driver, 'return window.__timeline');
    console.log(timeline.filter(([, at]) => at > entry.lastByteAt - 50).map(([what, at]) => `${what}@${(at - entry.lastByteAt).toFixed(0)}`).join(' '));
  }
  return {
    preview: previewAt === null ? null : previewAt - entry.lastByteAt,
    score: scoreAt - entry.lastByteAt,
    load: load(),
  };
}

// score_markup alone, timed in the page.
const scoreAlone = (app, filePath, markup) =>
  withTimeout(
    app.driver.executeAsyncScript(
      function (filePath, markup, done) {
        const id = `bench-${Math.random()}`;
        const started = performance.now();
        document.addEventListener('notewick:reply', function onReply(event) {
          const reply = JSON.parse(event.detail);
          if (reply.id !== id) return;
          document.removeEventListener('notewick:reply', onReply);
          done({ ok: reply.ok, ms: performance.now() - started });
        });
        document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id, cmd: 'score_markup', args: { filePath, markup } }) }));
      },
      filePath,
      markup,
    ),
    30000,
    'score_markup',
  );

const x = await startXvfb({ width: 1280, height: 800 });
const service = await startService();
const folders = appFolders();
const shot = path.join(folders.screenshots, '2024-07-01_12-00-00.png');
fs.mkdirSync(folders.screenshots, { recursive: true });
execFileSync('convert', ['-size', '1280x800', 'xc:white', `PNG32:${shot}`]);
let app = await launchApp({ x, folders, env: { OPENAI_BASE_URL: service.baseUrl, NOTEWICK_VISION_MODEL: 'bench-vision' } });
const lines = [];
const say = (line) => {
  console.log(line);
  lines.push(line);
};
try {
  // The screenshot: the target page as the app draws it, 1280x800. This first score is cold (no
  // results were open): the cold reference.
  const coldAlone = await scoreAlone(app, shot, TARGET);
  const target = await invoke(app.driver, 'score_markup', { filePath: shot, markup: TARGET });
  if (!target.ok) throw new Error(JSON.stringify(target.value));
  fs.writeFileSync(shot, Buffer.from(target.value.render.slice('data:image/png;base64,'.length), 'base64'));
  await app.quit();
  // A fresh start on the same folders: nothing of the renderer is warm.
  app = await launchApp({ x, folders, env: { OPENAI_BASE_URL: service.baseUrl, NOTEWICK_VISION_MODEL: 'bench-vision' } });
  await waitFor(async () => (await app.driver.findElements(By.css('.screenshot-list button'))).length === 1, { timeout: 20000, what: 'the listed screenshot' });
  await withTimeout(app.driver.findElement(By.css('.screenshot-list button')).click(), 10000, 'choose the screenshot');
  await sleep(1000);

  const answer = (i, withScript) => page(`Acme plans ${i}`) + (withScript ? '<script></script>' : '') + band(BANDS[i % 2]);
  let point = null;
  const inPlace = [];
  const reloaded = [];
  let first = null;
  for (let i = 0; i < 2 * RUNS + 1; i++) {
    // Alternating, so load on the machine falls on both alike; the first is the one after start.
    const withScript = i > 0 && i % 2 === 0;
    // The preview's place is known once the results show: the first generation opens them.
    const run = await generateOnce(app, x, service, answer(i, withScript), BANDS[i % 2].rgb, point);
    if (i === 0) {
      first = run;
      point = await previewPoint(app, x);
      if (process.env.BENCH_GRAB) {
        execFileSync('import', ['-window', 'root', process.env.BENCH_GRAB], { env: { ...process.env, ...x.env } });
        console.log(`point ${point}`);
      }
      continue;
    }
    (withScript ? reloaded : inPlace).push(run);
    say(`run ${i} ${withScript ? 'reloaded' : 'in place'}: preview_ms=${run.preview?.toFixed(1)} score_on_screen_ms=${run.score.toFixed(1)} load=${run.load}`);
  }
  const markup = answer(1, false);
  const alone = [];
  for (let i = 0; i < RUNS; i++) alone.push((await scoreAlone(app, shot, markup)).ms);

  const previewNew = median(inPlace.map((r) => r.preview));
  const previewOld = median(reloaded.map((r) => r.preview));
  const scoreWarm = median([...inPlace, ...reloaded].map((r) => r.score));
  const aloneWarm = median(alone);
  say(`first after start: score_on_screen_ms=${first.score.toFixed(1)} (target 800) load=${first.load}`);
  say(`score_markup alone, cold (fresh start, no results open): ${coldAlone.ms.toFixed(1)} ms`);
  say(`score on screen, warm: median ${scoreWarm.toFixed(1)} ms of ${inPlace.length + reloaded.length} (target 400); score_markup alone, warm: median ${aloneWarm.toFixed(1)} ms of ${RUNS} load=${load()}`);
  say(`preview drawn, in place: median ${previewNew.toFixed(1)} ms of ${inPlace.length} (target 100); reloaded with the runtime (reference): median ${previewOld.toFixed(1)} ms of ${reloaded.length} load=${load()}`);
  const previewRatio = previewNew / previewOld;
  const scoreRatio = scoreWarm / aloneWarm;
  say(`preview_ratio=${previewRatio.toFixed(2)} score_ratio=${scoreRatio.toFixed(2)}`);
  say(`ratio=${Math.max(previewRatio, scoreRatio).toFixed(2)}`);
} finally {
  await app.quit();
  await service.close();
  await x.stop();
  fs.rmSync(folders.base, { recursive: true, force: true });
}
