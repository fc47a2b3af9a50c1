// The overlay's page is painted once soon after start-up, before the overlay is first shown: out
// of sight and without taking the keyboard focus. Watched from outside (screen-watch.c) on a desk
// without and with a compositing manager: the main window keeps the focus, nothing but the main
// window's frame ever differs from the root's one colour, and the first show afterwards is an
// ordinary overlay (managed, covering the screen, focused).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { overlayHidden, overlayShown, pressShortcut, windowsOf } from '../capture-support.mjs';
import { ROOT, launchApp, sleep, startXvfb, tempDir, waitFor } from '../harness.mjs';

const DESKTOP_COLOUR = '3a6ea5';
const KEEP_GRAB = process.env.NOTEWICK_NOTE_GRAB; // where to keep the watched screen's worst frame

function buildWatcher(dir) {
  const binary = path.join(dir, 'screen-watch');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'x11'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', binary, path.join(ROOT, 'tests/e2e/screen-watch.c'), ...flags]);
  return binary;
}

// Starts watching; `stop()` ends it and answers what it saw.
function watchScreen(binary, x, worst) {
  const child = spawn(binary, [DESKTOP_COLOUR, worst], { env: { ...process.env, ...x.env }, stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  const ended = new Promise((resolve) => child.on('exit', resolve));
  return {
    lines: () => out.split('\n').filter(Boolean).map((line) => line.split(' ')),
    async stop() {
      child.stdin.end();
      await ended;
      return out.split('\n').filter(Boolean).map((line) => line.split(' '));
    },
  };
}

// The top-level window (the window manager's frame) holding `client`.
function frameOf(x, client) {
  const tree = execFileSync('xwininfo', ['-id', String(client), '-tree'], { env: { ...process.env, ...x.env }, encoding: 'utf8' });
  const parents = [...tree.matchAll(/Parent window id: (0x[0-9a-f]+)/g)].map((m) => Number(m[1]));
  const root = Number(tree.match(/Root window id: (0x[0-9a-f]+)/)[1]);
  return parents[0] === root ? client : parents[0];
}

describe('the overlay page painted before the first show', () => {
  const dir = tempDir('notewick-overlay-start-');
  let watcher;
  before(() => {
    watcher = buildWatcher(dir);
  });

  for (const compositor of [false, true]) {
    describe(compositor ? 'with a compositing manager' : 'without a compositing manager', () => {
      let x;
      let app;
      let seen;
      let watch;
      const worst = path.join(dir, `worst-${compositor ? 'picom' : 'plain'}.ppm`);
      before(async () => {
        x = await startXvfb({ width: 1280, height: 800 });
        await x.startWindowManager();
        if (compositor) await x.startCompositor();
        watch = watchScreen(watcher, x, worst);
        await waitFor(() => watch.lines().some((l) => l[0] === 'ready'), { what: 'the desktop in its colour' });
        app = await launchApp({ x });
        // The paint happens a moment after start-up: until the overlay's window has been shown
        // (override-redirect, at the screen's size) and hidden again, and a second more.
        const painted = () => {
          const lines = watch.lines();
          const unseen = lines.find((l) => l[0] === 'shown' && l[3] === 'override=1' && Number(l[6]) === x.width && Number(l[7]) === x.height);
          return unseen && lines.some((l) => l[0] === 'hidden' && l[2] === unseen[2]);
        };
        await waitFor(painted, { timeout: 20000, what: "the overlay's page painted before its first show" });
        await sleep(1000);
        // Still watched (and the desktop still in its colour) while the overlay shows below.
        seen = watch.lines();
        if (KEEP_GRAB && fs.existsSync(worst)) execFileSync('convert', [worst, path.join(KEEP_GRAB, `overlay-start-${compositor ? 'picom' : 'plain'}.png`)]);
      });
      after(async () => {
        await watch?.stop();
        await app?.quit();
        await x?.stop();
      });

      test('no pixel of it reaches the screen and the main window keeps the focus', () => {
        const stray = seen.filter((l) => l[0] === 'stray').map((l) => Number(l[2]));
        assert.deepEqual(stray, [], `pixels outside the main window's frame changed (the worst frame is in ${worst})`);
        const main = windowsOf(x).main;
        assert.ok(main, 'the main window');
        const frame = frameOf(x, main.id);
        const focus = seen.filter((l) => l[0] === 'focus').map((l) => Number(l[2]));
        const first = focus.indexOf(frame);
        assert.notEqual(first, -1, `the main window took the focus at start (focus went to ${focus.join(', ')})`);
        assert.deepEqual(focus.slice(first), [frame], 'the focus stayed with the main window');
      });

      test('the first show afterwards is an ordinary overlay over the screen, with the focus', async () => {
        await pressShortcut(x);
        const overlay = await overlayShown(x);
        assert.deepEqual([overlay.x, overlay.y, overlay.width, overlay.height], [0, 0, x.width, x.height]);
        // Given back to the window manager, which placed and focused it.
        const info = execFileSync('xwininfo', ['-id', String(overlay.id)], { env: { ...process.env, ...x.env }, encoding: 'utf8' });
        assert.match(info, /Override Redirect State: no/);
        // Its page over the still: the desktop dimmed, neither left as it was (no page drawn)
        // nor black (the page drawn without the still behind it).
        const centre = () => {
          const text = execFileSync('import', ['-window', 'root', '-crop', `1x1+${x.width / 2}+${x.height / 2}`, '-depth', '8', 'txt:-'], {
            env: { ...process.env, ...x.env },
            encoding: 'utf8',
          });
          return text.split('\n')[1].match(/\((\d+),(\d+),(\d+)/).slice(1, 4).map(Number);
        };
        const desktop = DESKTOP_COLOUR.match(/../g).map((hex) => parseInt(hex, 16));
        let shown;
        await waitFor(() => {
          shown = centre();
          return shown.every((value, i) => value < desktop[i] - 10) && shown[2] > 30;
        }, { timeout: 5000, what: "the overlay's page dimming the desktop" }).catch((error) => {
          throw new Error(`${error.message}: the middle of the screen is ${shown}, the desktop ${desktop}`);
        });
        execFileSync('xdotool', ['key', 'Escape'], { env: { ...process.env, ...x.env } });
        await overlayHidden(x);
      });
    });
  }
});
