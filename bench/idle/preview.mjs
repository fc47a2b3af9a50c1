// Idle with a preview on screen: CPU time and wake-ups (context switches) of the app's processes
// over SECONDS_IDLE (60 by default) with the main page alone, then with a settled document in the
// live preview, window shown, then the same with the window hidden (unmapped, as a window closed
// into the background is), in the same run on the same instance. The preview's document can only
// be loaded through the test binary's automation, so this runs the test build (NOTEWICK_BUILD_DIR;
// a release build of it for figures) and takes the main page alone as its reference: a preview
// that costs nothing while idle keeps ratio= near 1. CPU is counted in clock ticks (10 ms), so the
// reference is taken as at least one tick.
// bench/idle/run.sh measures the release binary against the minimal program; this one the
// preview's share. With a test build in NOTEWICK_BUILD_DIR and `npm ci` done in tests/e2e:
//   dbus-run-session -- bash -c 'source tests/support/start-secret-service.sh; node bench/idle/preview.mjs'
// Prints per state the CPU ms and wake-ups per process name, the load average, and last
// ratio=<the larger CPU ratio of the two preview states over the main page alone>.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import { appFolders, findWindows, invoke, launchApp, sleep, startXvfb } from '../../tests/e2e/harness.mjs';

const seconds = Number(process.env.SECONDS_IDLE ?? 60);
const tickMs = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

function descendants(root) {
  const children = {};
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      (children[ppid] ??= []).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  const found = [];
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    found.push(pid);
    todo.push(...(children[pid] ?? []));
  }
  return found;
}

// Context switches per thread of the app's processes (the driver in between is left out), and
// CPU ticks per process (its ended threads included).
function sample() {
  const counts = new Map();
  const cpu = new Map();
  for (const pid of descendants(process.pid)) {
    try {
      const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (!/notewick|WebKitWeb|WebKitNet/.test(name)) continue;
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      cpu.set(pid, [name, Number(fields[11]) + Number(fields[12])]);
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const status = fs.readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
        const n = [...status.matchAll(/ctxt_switches:\s+(\d+)/g)].reduce((sum, m) => sum + Number(m[1]), 0);
        counts.set(`${pid}/${tid}`, [name, n]);
      }
    } catch {
      // ended meanwhile
    }
  }
  return { counts, cpu };
}

async function idle() {
  const before = sample();
  await sleep(seconds * 1000);
  const after = sample();
  const per = {};
  for (const [key, [name, n]] of after.counts) per[name] = (per[name] ?? 0) + n - (before.counts.get(key)?.[1] ?? 0);
  let ticks = 0;
  for (const [pid, [, t]] of after.cpu) ticks += t - (before.cpu.get(pid)?.[1] ?? t);
  return { wakeups: Object.values(per).reduce((a, b) => a + b, 0), per, cpuMs: ticks * tickMs, load: os.loadavg()[0].toFixed(1) };
}

const show = (label, r) =>
  console.log(`${label} cpu_ms=${r.cpuMs.toFixed(0)} wakeups=${r.wakeups} over ${seconds} s ${JSON.stringify(r.per)} load=${r.load}`);

const x = await startXvfb();
const app = await launchApp({ x, folders: appFolders() });
try {
  await sleep(8000); // past start-up
  const alone = await idle();
  show('main page alone:        ', alone);
  await invoke(app.driver, 'place_preview', { x: 300, y: 100, width: 600, height: 400, visible: true });
  const loaded = await invoke(app.driver, 'load_preview', { markup: '<div class="p-4 bg-blue-600 text-white">Idle</div>' });
  if (!loaded.ok) throw new Error(`load_preview: ${JSON.stringify(loaded.value)}`);
  await sleep(8000); // past the load and its settling
  const shown = await idle();
  show('preview loaded, shown:  ', shown);
  for (const window of findWindows(x.display, 'Notewick')) execFileSync('xdotool', ['windowunmap', String(window)], { env: { ...process.env, ...x.env } });
  await sleep(2000); // past the work the unmap itself causes
  const hidden = await idle();
  show('preview loaded, hidden: ', hidden);
  const reference = Math.max(alone.cpuMs, tickMs);
  console.log(`cpu ratios: shown ${(shown.cpuMs / reference).toFixed(2)}, hidden ${(hidden.cpuMs / reference).toFixed(2)}; wake-up ratios: shown ${(shown.wakeups / Math.max(alone.wakeups, 1)).toFixed(2)}, hidden ${(hidden.wakeups / Math.max(alone.wakeups, 1)).toFixed(2)}`);
  console.log(`ratio=${(Math.max(shown.cpuMs, hidden.cpuMs) / reference).toFixed(2)}`);
} finally {
  await app.quit();
  await x.stop();
}
