// CPU seconds (user + system) of every live process whose executable is the app, and of all
// their descendants (WebKit's web and network processes), read from /proc.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

export function appCpuSeconds(binary) {
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      let exe = '';
      try {
        exe = fs.readlinkSync(`/proc/${entry}/exe`);
      } catch {}
      stats.set(Number(entry), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), exe });
    } catch {}
  }
  const roots = [...stats].filter(([, s]) => s.exe === path.resolve(binary)).map(([pid]) => pid);
  if (roots.length === 0) throw new Error(`no running ${binary}`);
  const inTree = new Set(roots);
  for (let grown = true; grown; ) {
    grown = false;
    for (const [pid, s] of stats) {
      if (!inTree.has(pid) && inTree.has(s.ppid)) {
        inTree.add(pid);
        grown = true;
      }
    }
  }
  let ticks = 0;
  for (const pid of inTree) ticks += stats.get(pid).ticks;
  return ticks / TICKS;
}
