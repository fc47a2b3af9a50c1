// Variants benchmark, on the real (release) test binary driven as a user drives it: the choice
// beside Generate set to "4 variants" or "1 answer", then Generate. The fake service streams the same
// answer (a page of ANSWER_BYTES over STREAM_MS) to every request, so the four variants and the one
// generation each wait for the same stream; the difference is what running four at once costs.
//  - time: from the press to the last score on screen (the four tabs scored, or the one result's
//    "Match N%"), on the page's clock, median of RUNS;
//  - CPU: the app's CPU time (its process and every descendant) over the same span, median of RUNS.
// One warm-up of each goes first (the renderer of the scores starts on the first); the runs
// alternate so that a change of the machine's load falls on both.
// Prints the figures, the machine's load, and last ratio=<four variants' time over one generation's>.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { startFakeOpenAI } from '../../tests/fake_openai/server.mjs';
import { appFolders, BINARY, IDENTIFIER, launchApp, panelShown, startXvfb, waitFor, withTimeout } from '../../tests/e2e/harness.mjs';
import { appCpuSeconds } from './app_cpu.mjs';

// WebDriver's locators from the package the harness uses (tests/e2e's own node_modules).
const { By } = createRequire(new URL('../../tests/e2e/harness.mjs', import.meta.url))('selenium-webdriver');

const RUNS = Number(process.env.RUNS ?? 3);
const VARIANTS = 4;
const ANSWER_BYTES = Number(process.env.ANSWER_BYTES ?? 12000);
const STREAM_MS = Number(process.env.STREAM_MS ?? 4000);
const RUN_LIMIT_MS = 170000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// The screenshot in the preview panel (the choice beside Generate on screen), whatever the last run
// left there: the variants' tabs are closed, the results left with "b", the screenshot chosen.
async function showPreview(driver) {
  for (let tries = 0; (await driver.findElements(By.css('#variants-now'))).length === 0; tries++) {
    if (tries > 20) throw new Error(`the preview panel did not come back (on ${await panelShown(driver)})`);
    const close = await driver.findElements(By.xpath("//div[@class='variants-tabs']/button[normalize-space()='Close']"));
    if (close.length > 0) await close[0].click();
    else if ((await panelShown(driver)) === 'present-notes') await driver.findElement(By.css('body')).sendKeys('b');
    else await (await driver.findElements(By.css('.screenshot-list button')))[0]?.click();
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// One press of Generate with `count` answers asked; answers the page's time to the last score.
async function timedRun(driver, count) {
  await showPreview(driver);
  const choice = await driver.findElement(By.css('#variants-now'));
  await choice.sendKeys(count === 1 ? '1 answer' : `${count} variants`);
  await waitFor(async () => (await choice.getAttribute('value')) === String(count), { what: `the choice of ${count}` });
  const before = appCpuSeconds(BINARY);
  const result = await withTimeout(
    driver.executeAsyncScript(
      function (count, limit, done) {
        const generate = [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('Generate code from screenshot'));
        if (!generate) return done({ error: 'no Generate button' });
        let working = false;
        let streamedAt = null;
        let observer = null;
        const started = performance.now();
        const end = (value) => {
          observer?.disconnect();
          clearTimeout(timer);
          const now = performance.now();
          done({ ms: now - started, streamedMs: (streamedAt ?? now) - started, ...value });
        };
        // Looked at on every change of the page, so that no polling adds to the CPU measured.
        const check = () => {
          if (count === 1) {
            const progress = document.querySelector('.results-progress');
            if (progress) working = true;
            else if (working) streamedAt ??= performance.now();
            const score = document.querySelector('.results-score:not(.results-score-scoring)');
            if (working && !progress && score) end({ shown: [score.textContent] });
            return;
          }
          const tabs = [...document.querySelectorAll('.variants-tabs [role=tab]')].map((tab) => tab.textContent);
          if (tabs.length === count && !tabs.some((tab) => /writing$/.test(tab))) streamedAt ??= performance.now();
          if (tabs.length === count && tabs.every((tab) => /\d+%|failed/.test(tab))) end({ shown: tabs });
        };
        const timer = setTimeout(() => end({ error: 'no score in time' }), limit);
        observer = new MutationObserver(check);
        observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        generate.click();
      },
      count,
      RUN_LIMIT_MS,
    ),
    RUN_LIMIT_MS + 10000,
    `${count} answer(s)`,
  );
  const cpu = appCpuSeconds(BINARY) - before;
  if (result.error) throw new Error(`${count} answer(s): ${result.error}`);
  if (result.shown.some((text) => /failed|No score/.test(text))) throw new Error(`${count} answer(s) failed: ${result.shown.join(' | ')}`);
  return { ms: result.ms, streamedMs: result.streamedMs, cpu, shown: result.shown };
}

const x = await startXvfb();
const fake = await startFakeOpenAI();
const folders = appFolders();
fs.mkdirSync(folders.screenshots, { recursive: true });
execFileSync('convert', ['-size', '1280x800', 'xc:#2a9d8f', `PNG32:${path.join(folders.screenshots, '2024-01-01_00-00-00.png')}`]);
// A service on this machine needs no key: the app starts ready to generate.
const settings = path.join(folders.configHome, IDENTIFIER, 'settings.json');
fs.mkdirSync(path.dirname(settings), { recursive: true });
fs.writeFileSync(settings, JSON.stringify({ baseUrl: fake.baseUrl('stream', STREAM_MS, ANSWER_BYTES), model: 'bench-vision', imageSize: 512 }));
const loadBefore = load();
const app = await launchApp({ x, folders });
try {
  const { driver } = app;
  await withTimeout(driver.manage().setTimeouts({ script: RUN_LIMIT_MS + 5000 }), 10000, 'script timeout');
  await waitFor(() => driver.executeScript("return !!document.querySelector('.results-panel, .preview-panel')"), { timeout: 30000, what: 'the main view' });
  const runs = { one: [], four: [] };
  for (let i = -1; i < RUNS; i++) {
    for (const [kind, count] of [['one', 1], ['four', VARIANTS]]) {
      const run = await timedRun(driver, count);
      console.error(`${i < 0 ? 'warm-up' : `run ${i}`} ${kind}: ${run.ms.toFixed(0)} ms (streamed at ${run.streamedMs.toFixed(0)}), CPU ${run.cpu.toFixed(2)} s (${run.shown.join(' | ')})`);
      if (i >= 0) runs[kind].push(run);
    }
  }
  const asked = fake.requests.filter((request) => request.path.endsWith('/chat/completions')).length;
  if (asked !== (RUNS + 1) * (1 + VARIANTS)) throw new Error(`${asked} requests, not ${(RUNS + 1) * (1 + VARIANTS)}`);
  const time = (kind) => median(runs[kind].map((run) => run.ms)) / 1000;
  const streamed = (kind) => median(runs[kind].map((run) => run.streamedMs)) / 1000;
  const cpu = (kind) => median(runs[kind].map((run) => run.cpu));
  const list = (kind, field, digits) => runs[kind].map((run) => (field === 'ms' ? run.ms / 1000 : run.cpu).toFixed(digits)).join(' ');
  console.log(`answer: ${ANSWER_BYTES} B streamed over ${STREAM_MS / 1000} s to every request; screenshot 1280x800; binary ${BINARY}`);
  console.log(`machine: ${os.cpus().length} CPUs, load average ${loadBefore} at start, ${load()} at the end (other work shares it)`);
  console.log(`one generation: press -> score on screen: median ${time('one').toFixed(2)} s (${list('one', 'ms', 2)}; the answer all in at ${streamed('one').toFixed(2)} s), app CPU median ${cpu('one').toFixed(2)} s (${list('one', 'cpu', 2)})`);
  console.log(`${VARIANTS} variants: press -> last variant scored: median ${time('four').toFixed(2)} s (${list('four', 'ms', 2)}; the last answer all in at ${streamed('four').toFixed(2)} s), app CPU median ${cpu('four').toFixed(2)} s (${list('four', 'cpu', 2)})`);
  console.log(`cpu_ratio=${(cpu('four') / cpu('one')).toFixed(2)}`);
  console.log(`ratio=${(time('four') / time('one')).toFixed(2)}`);
} catch (error) {
  console.error(app.logs.stderr.slice(-3000));
  throw error;
} finally {
  await app.quit();
  await fake.close();
  await x.stop();
}
