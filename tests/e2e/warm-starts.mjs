// Starts the program again and again on warm folders, as a user does day after day: twelve
// screenshots, a kept result and the thumbnails the first start cached. Each start must bring
// the main window up and still be running some seconds later (a start used to crash about
// 2 s after the window showed, once the thumbnails were cached). Prints one line per start and
// the figures at the end.
//
//   dbus-run-session -- node tests/e2e/warm-starts.mjs [binary] [starts]
//
// binary defaults to build-release/notewick; starts to 20. Needs Xvfb, openbox, xdotool and
// ImageMagick, like the end-to-end tests.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { appFolders, findWindows, ROOT, sleep, startXvfb, tempDir, waitFor, windowInfo } from './harness.mjs';

const binary = path.resolve(process.argv[2] ?? path.join(ROOT, 'build-release', 'notewick'));
const starts = Number(process.argv[3] ?? 20);
const SCREENSHOTS = 12;
const KEEP_RUNNING_MS = 6000;

function warmFolders() {
  const folders = appFolders(tempDir('notewick-warm-'));
  fs.mkdirSync(folders.screenshots, { recursive: true });
  const names = [];
  for (let i = 0; i < SCREENSHOTS; i++) {
    const name = `Screenshot 2027-01-0${1 + (i % 2)} at 10.0${i % 10}.${String(10 + i)}.png`;
    execFileSync('convert', ['-size', `${640 + 40 * i}x${400 + 20 * i}`, `plasma:fractal`, '-seed', String(i), path.join(folders.screenshots, name)]);
    const time = new Date(Date.UTC(2027, 0, 1, 10, i));
    fs.utimesSync(path.join(folders.screenshots, name), time, time);
    names.push(name);
  }
  const results = path.join(folders.dataHome, 'io.notewick.Notewick', 'results');
  fs.mkdirSync(results, { recursive: true });
  fs.writeFileSync(path.join(results, `${names.at(-1)}.html`), '<div class="p-4"><h1 class="text-xl">Kept</h1></div>\n');
  return folders;
}

function cachedThumbnails(folders) {
  const dir = path.join(folders.cacheHome, 'io.notewick.Notewick', 'thumbnails');
  return fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => f.endsWith('.png')).length : 0;
}

// One start: the time until the main window is mapped, whether it still runs KEEP_RUNNING_MS
// later, how it ended, and the warnings it printed.
async function startOnce(x, folders) {
  const started = Date.now();
  let stderr = '';
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      ...x.env,
      XDG_DATA_HOME: folders.dataHome,
      XDG_CONFIG_HOME: folders.configHome,
      XDG_CACHE_HOME: folders.cacheHome,
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let windowMs = null;
  try {
    await waitFor(() => child.exitCode !== null || child.signalCode !== null || findWindows(x.display, '^Notewick$').some((w) => windowInfo(x.display, w).mapped), {
      timeout: 30000,
      what: 'the main window',
    });
    if (child.exitCode === null && child.signalCode === null) windowMs = Date.now() - started;
  } catch {}
  await Promise.race([ended, sleep(KEEP_RUNNING_MS)]);
  const running = child.exitCode === null && child.signalCode === null;
  if (running) child.kill('SIGTERM');
  const end = await Promise.race([ended, sleep(10000).then(() => (child.kill('SIGKILL'), ended))]);
  const warnings = stderr.split('\n').filter((line) => /CRITICAL|WARNING|invalid class cast|AddressSanitizer|runtime error/.test(line));
  return { windowMs, running, end, warnings };
}

const x = await startXvfb({ width: 1280, height: 800 });
await x.startWindowManager();
const folders = warmFolders();
try {
  // The first start makes and caches the thumbnails of the rows in view.
  const first = await startOnce(x, folders);
  const cached = cachedThumbnails(folders);
  console.log(`warm-up start: window ${first.windowMs} ms, running ${first.running}, thumbnails cached ${cached}`);
  if (cached === 0) throw new Error('the first start cached no thumbnails: the folders are not warm');
  const rows = [];
  for (let i = 1; i <= starts; i++) {
    const run = await startOnce(x, folders);
    const up = run.windowMs !== null && run.running;
    rows.push({ ...run, up });
    const how = run.running ? 'running, ended by SIGTERM' : `ended by itself (${run.end.signal ?? `status ${run.end.code}`})`;
    console.log(`start ${String(i).padStart(2)}: window ${run.windowMs ?? '-'} ms, ${how}${run.warnings.length ? `; ${run.warnings.length} warnings: ${run.warnings[0]}` : ''}`);
  }
  const upCount = rows.filter((r) => r.up).length;
  const times = rows.filter((r) => r.windowMs !== null).map((r) => r.windowMs).sort((a, b) => a - b);
  const median = times.length ? times[Math.floor(times.length / 2)] : null;
  console.log(`binary=${binary}`);
  console.log(`starts=${starts} up=${upCount} crashed=${rows.filter((r) => !r.running).length} with_warnings=${rows.filter((r) => r.warnings.length).length} window_median_ms=${median} thumbnails_cached=${cachedThumbnails(folders)}`);
  process.exitCode = upCount === starts ? 0 : 1;
} finally {
  await x.stop();
}
