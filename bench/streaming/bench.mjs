// Streaming benchmark, driven through the page's bridge on the real (release) test binary:
//  - latency: the fake service writes the first characters of an answer -> the page holds them
//    (the generation_delta event handled in the page), wall clock, median of RUNS;
//  - CPU: the app's CPU time (its process and every descendant: the web and network processes)
//    while a 30 KB answer streams over 20 s, against the same answer delivered whole after 20 s,
//    so both windows last as long; medians of RUNS each, alternating.
// Prints the figures and, last, ratio=<streamed CPU over whole CPU>.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startFakeOpenAI } from '../../tests/fake_openai/server.mjs';
import { appFolders, BINARY, invoke, launchApp, sleep, startXvfb, waitFor, withTimeout } from '../../tests/e2e/harness.mjs';
import { appCpuSeconds } from './app_cpu.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const ANSWER_BYTES = 30000;
const WINDOW_MS = 20000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const appCpu = () => appCpuSeconds(BINARY);

// Runs one generation in the page; answers the reply and the wall-clock time of the first piece.
function generate(driver, filePath, generationId) {
  return withTimeout(
    driver.executeAsyncScript(
      function (filePath, generationId, done) {
        let firstPieceAt = null;
        const id = `bench-${Math.random()}`;
        const onEvent = (event) => {
          const { event: name, payload } = JSON.parse(event.detail);
          if (name === 'generation_delta' && payload.generationId === generationId && payload.text && firstPieceAt === null) {
            firstPieceAt = performance.timeOrigin + performance.now();
          }
        };
        document.addEventListener('notewick:event', onEvent);
        document.addEventListener('notewick:reply', function onReply(event) {
          const reply = JSON.parse(event.detail);
          if (reply.id !== id) return;
          document.removeEventListener('notewick:reply', onReply);
          document.removeEventListener('notewick:event', onEvent);
          done({ ok: reply.ok, value: reply.ok ? null : reply.value, firstPieceAt });
        });
        const args = { filePath, apiKey: '', prompt: 'p', generationId, imageSize: 512 };
        document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id, cmd: 'generate_markup', args }) }));
      },
      filePath,
      generationId,
    ),
    WINDOW_MS * 3,
    'generate_markup',
  );
}

async function setService(driver, baseUrl) {
  const reply = await invoke(driver, 'store_service_settings', { settings: { baseUrl } });
  if (!reply.ok) throw new Error(reply.value);
}

const x = await startXvfb();
const fake = await startFakeOpenAI();
const folders = appFolders();
const screenshot = path.join(folders.screenshots, '2024-01-01_00-00-00.png');
fs.mkdirSync(folders.screenshots, { recursive: true });
execFileSync('convert', ['-size', '1280x800', 'xc:#2a9d8f', `PNG32:${screenshot}`]);
const app = await launchApp({ x, folders });
try {
  // The page settles (its settings and key loaded) before the runs start.
  await waitFor(() => app.driver.executeScript("return !!document.querySelector('.results-panel, .settings-panel')"), {
    what: 'the main view',
  });
  await sleep(1000);
  // Latency: a short answer streamed over one second.
  await setService(app.driver, fake.baseUrl('stream', 1000));
  const latencies = [];
  for (let i = 0; i < RUNS * 3; i++) {
    fake.reset();
    console.error(`latency run ${i}`);
    const result = await generate(app.driver, screenshot, `latency-${i}`);
    if (!result.ok) throw new Error(result.value);
    latencies.push(result.firstPieceAt - fake.requests[0].firstPieceAt);
  }
  // CPU over equal windows: streamed over 20 s, or whole after 20 s.
  const cpu = { streamed: [], whole: [] };
  for (let i = 0; i < RUNS; i++) {
    for (const [kind, fakeCase] of [['streamed', ['stream', WINDOW_MS, ANSWER_BYTES]], ['whole', ['whole', ANSWER_BYTES, WINDOW_MS]]]) {
      await setService(app.driver, fake.baseUrl(...fakeCase));
      const before = appCpu();
      const result = await generate(app.driver, screenshot, `${kind}-${i}`);
      if (!result.ok) throw new Error(result.value);
      cpu[kind].push(appCpu() - before);
    }
  }
  const latency = median(latencies);
  const streamed = median(cpu.streamed);
  const whole = median(cpu.whole);
  console.log(`first characters written -> held by the page: median ${latency.toFixed(1)} ms (target < 50 ms), runs: ${latencies.map((v) => v.toFixed(1)).join(' ')}`);
  console.log(`app CPU, ${ANSWER_BYTES} B streamed over ${WINDOW_MS / 1000} s: median ${streamed.toFixed(2)} s (${cpu.streamed.map((v) => v.toFixed(2)).join(' ')})`);
  console.log(`app CPU, the same answer whole after ${WINDOW_MS / 1000} s: median ${whole.toFixed(2)} s (${cpu.whole.map((v) => v.toFixed(2)).join(' ')})`);
  console.log(`latency_ms=${latency.toFixed(1)}`);
  console.log(`ratio=${(streamed / whole).toFixed(2)}`);
} catch (error) {
  console.error(app.logs.stderr.slice(-3000));
  throw error;
} finally {
  await app.quit();
  await fake.close();
  await x.stop();
}
