// Idle with a preview on screen: wake-ups (context switches) of the app's processes over
// SECONDS (30 by default) with the main page alone, then with a settled document in the live
// preview, in the same run on the same instance. The preview's document can only be loaded
// through the test binary's automation, so this runs the test build (NOTEWICK_BUILD_DIR) and
// takes it as its own reference: a preview that costs nothing while idle keeps ratio= near 1.
// bench/idle/run.sh measures the release binary against the minimal program; this one the
// preview's share. With a test build in NOTEWICK_BUILD_DIR and `npm ci` done in tests/e2e:
//   dbus-run-session -- bash -c 'source tests/support/start-secret-service.sh; node bench/idle/preview.mjs'
import fs from 'node:fs';
import { appFolders, invoke, launchApp, sleep, startXvfb } from '../../tests/e2e/harness.mjs';

const seconds = Number(process.env.SECONDS_IDLE ?? 30);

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

// Context switches per thread of the app's processes (the driver in between is left out).
function switches() {
  const counts = new Map();
  for (const pid of descendants(process.pid)) {
    try {
      const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (!/notewick|WebKitWeb|WebKitNet/.test(name)) continue;
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const status = fs.readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
        const n = [...status.matchAll(/ctxt_switches:\s+(\d+)/g)].reduce((sum, m) => sum + Number(m[1]), 0);
        counts.set(`${pid}/${tid}`, [name, n]);
      }
    } catch {
      // ended meanwhile
    }
  }
  return counts;
}

async function wakes() {
  const before = switches();
  await sleep(seconds * 1000);
  const per = {};
  for (const [key, [name, n]] of switches()) per[name] = (per[name] ?? 0) + n - (before.get(key)?.[1] ?? 0);
  return { total: Object.values(per).reduce((a, b) => a + b, 0), per };
}

const x = await startXvfb();
const app = await launchApp({ x, folders: appFolders() });
try {
  await sleep(8000); // past start-up
  const alone = await wakes();
  await invoke(app.driver, 'place_preview', { x: 300, y: 100, width: 600, height: 400, visible: true });
  const loaded = await invoke(app.driver, 'load_preview', { markup: '<div class="p-4 bg-blue-600 text-white">Idle</div>' });
  if (!loaded.ok) throw new Error(`load_preview: ${JSON.stringify(loaded.value)}`);
  await sleep(8000); // past the load and its settling
  const preview = await wakes();
  console.log(`main page alone:  wakeups=${alone.total} over ${seconds} s ${JSON.stringify(alone.per)}`);
  console.log(`preview loaded:   wakeups=${preview.total} over ${seconds} s ${JSON.stringify(preview.per)}`);
  console.log(`ratio=${(preview.total / Math.max(alone.total, 1)).toFixed(2)}`);
} finally {
  await app.quit();
  await x.stop();
}
