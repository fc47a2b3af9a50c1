// A region capture inside the running release test binary, against maim and the floor, in one run,
// on each desk asked for (DESKS, default all four): 1280x800 and 3840x2160, each without and with
// picom compositing (as GNOME-on-X and KDE users have).
//   - ours: from the button release that ends a drag over the overlay (sent through XTest by
//     drag_release, which notes the wall-clock time right before it sends the release) to the
//     main page receiving `on_screenshot` (stamped with Date.now() by a listener in the page, read
//     back afterwards; both clocks are this machine's CLOCK_REALTIME). The PNG is in place by then:
//     the back end announces a file only after renaming it there.
//     Its two parts are printed too: release to the overlay page sending `screenshot` (the page's
//     end timer), and that request to `on_screenshot` (the back end and the bridge).
//   - maim: `maim -g` of the same region as a whole process, as a user would run it instead.
//   - floor: capture_floor, one XShm grab of the region and its PNG encode at the program's
//     compression, timed inside its process.
// The three alternate in a rotating order, RUNS times after one round of warm-up.
// Prints per desk every median, the load average and the ratios; last, ratio=<the worst over the
// desks of the larger of the two over its target>.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { inOverlayPage, overlayHidden, overlayPageReady, overlayShown, pressShortcut, windowsOf } from '../../tests/e2e/capture-support.mjs';
import { launchApp, sleep, startXvfb, waitFor, xdotool } from '../../tests/e2e/harness.mjs';

const [pictures, dragRelease, floorProgram, work, rootPicture] = process.argv.slice(2);
const RUNS = Number(process.env.RUNS ?? 11);
const DESKS = (process.env.DESKS ?? '1280x800 1280x800+picom 3840x2160 3840x2160+picom').split(/\s+/).filter(Boolean);
// The region: most of the screen's middle, as a user selects a window or a part of a page.
const REGIONS = {
  '1280x800': { x: 160, y: 100, width: 800, height: 500 },
  '3840x2160': { x: 400, y: 100, width: 1920, height: 1080 },
};
// Off the region, so that maim and the floor read the same picture the overlay's still holds.
const MAIN_AT = { '1280x800': [1000, 620], '3840x2160': [2900, 1400] };
const TARGET = { maim: 0.25, floor: 1.5 };

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const fmt = (value) => value.toFixed(1);
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

async function measureDesk(desk) {
  const [size, compositor] = desk.split('+');
  const [width, height] = size.split('x').map(Number);
  const REGION = REGIONS[size];
  if (!REGION) throw new Error(`no region for a ${size} screen`);
  const GEOMETRY = `${REGION.width}x${REGION.height}+${REGION.x}+${REGION.y}`;
  const loadBefore = load();
  const x = await startXvfb({ width, height });
  let app;
  try {
    await x.startWindowManager();
    // The desktop's picture as desktop tools set it, which a compositing manager paints too.
    execFileSync(rootPicture, [String(width), String(height), path.join(pictures, `${size}.rgb`)], { env: { ...process.env, ...x.env } });
    if (compositor) {
      await x.startCompositor();
      await sleep(1000); // it has painted the screen once
    }

    app = await launchApp({ x });
    const main = await waitFor(() => windowsOf(x).main?.mapped && windowsOf(x).main, { what: 'main window' });
    xdotool(x.display, ['windowmove', '--sync', String(main.id), ...MAIN_AT[size].map(String)]);
    await app.driver.executeScript(function () {
      window.__shots = [];
      document.addEventListener('notewick:event', (event) => {
        const message = JSON.parse(event.detail);
        if (message.event === 'on_screenshot') window.__shots.push({ at: Date.now(), path: message.payload });
      });
    });

    let overlayWatched = false;
    const ours = async () => {
      const before = (await app.driver.executeScript('return window.__shots.length')) ?? 0;
      await sleep(1100); // screenshot names have a resolution of one second
      await pressShortcut(x);
      await overlayShown(x);
      if (!overlayWatched) {
        await overlayPageReady(app);
        await inOverlayPage(app, (driver) =>
          driver.executeScript(function () {
            window.__requests = [];
            document.addEventListener('notewick:invoke', (event) => {
              if (JSON.parse(event.detail).cmd === 'screenshot') window.__requests.push(Date.now());
            });
          }),
        );
        overlayWatched = true;
      }
      await sleep(300); // the overlay has painted its still
      const released = Number(
        execFileSync(dragRelease, [REGION.x, REGION.y, REGION.x + REGION.width, REGION.y + REGION.height].map(String), {
          env: { ...process.env, ...x.env },
          encoding: 'utf8',
        }),
      );
      // Watched from outside until it is over, so the measurement is not disturbed by WebDriver.
      await overlayHidden(x);
      const shot = await waitFor(
        async () => {
          const shots = await app.driver.executeScript('return window.__shots');
          return shots.length > before ? shots.at(-1) : null;
        },
        { timeout: 15000, what: 'on_screenshot in the main page' },
      ).catch((error) => {
        const folder = app.folders.screenshots;
        error.message += `\nfiles: ${fs.existsSync(folder) ? fs.readdirSync(folder).join(' ') : 'none'}\n${app.logs.stderr.slice(-2000)}`;
        throw error;
      });
      const requested = await inOverlayPage(app, (driver) => driver.executeScript('return window.__requests.at(-1)'));
      if (!fs.existsSync(shot.path)) throw new Error(`${shot.path} was announced but is not there`);
      return { total: shot.at - released, timer: requested - released, backEnd: shot.at - requested, file: shot.path };
    };
    const maim = () => {
      const file = path.join(work, 'maim.png');
      const start = performance.now();
      const run = spawnSync('maim', ['-g', GEOMETRY, file], { env: { ...process.env, ...x.env } });
      const took = performance.now() - start;
      if (run.status !== 0) throw new Error(`maim failed: ${run.stderr}`);
      return { total: took, file };
    };
    const floor = () => {
      const file = path.join(work, 'floor.png');
      const out = execFileSync(floorProgram, [GEOMETRY, file], { env: { ...process.env, ...x.env }, encoding: 'utf8' });
      return { total: Number(out.trim()), file };
    };

    const sides = { ours, maim, floor };
    const names = Object.keys(sides);
    const times = Object.fromEntries(names.map((name) => [name, []]));
    const parts = { timer: [], backEnd: [] };
    const files = {};
    for (let round = -1; round < RUNS; round++) {
      for (let i = 0; i < names.length; i++) {
        const name = names[(i + Math.max(round, 0)) % names.length];
        // The main window comes back after each capture of ours, where the window manager puts it.
        if (name !== 'ours') {
          xdotool(x.display, ['windowmove', String(main.id), ...MAIN_AT[size].map(String)]);
          await sleep(200);
        }
        const got = await sides[name]();
        files[name] = got.file;
        if (round < 0) continue; // warm-up: the overlay page's first load, caches
        times[name].push(got.total);
        if (name === 'ours') {
          parts.timer.push(got.timer);
          parts.backEnd.push(got.backEnd);
        }
      }
    }
    // The same pixels as the floor's grab of the same region (maim draws the pointer in), or the
    // figure means nothing.
    const pixels = (file) => execFileSync('convert', [file, '-alpha', 'off', 'rgb:-'], { maxBuffer: 1 << 28 });
    const [a, b] = [pixels(files.ours), pixels(files.floor)];
    const differing = [];
    for (let i = 0; i < Math.min(a.length, b.length); i += 3) {
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differing.push(i / 3);
    }
    const same = a.length === b.length && differing.length === 0;
    if (process.env.KEEP) for (const name of names) fs.copyFileSync(files[name], path.join(process.env.KEEP, `${desk}-${name}.png`));
    const where = (index) => `${index % REGION.width},${Math.floor(index / REGION.width)}`;
    const difference = differing.length ? `, ${differing.length} pixels differ, first at ${where(differing[0])}, last at ${where(differing.at(-1))}` : '';

    const size2 = (file) => execFileSync('identify', ['-format', '%wx%h %[channels]', file], { encoding: 'utf8' });
    const m = Object.fromEntries(names.map((name) => [name, median(times[name])]));
    console.log(`desk ${desk}: runs=${RUNS} region=${GEOMETRY} load before ${loadBefore}, after ${load()}`);
    for (const name of names) {
      const all = times[name];
      console.log(`  ${name.padEnd(5)} median ${fmt(m[name])} ms (min ${fmt(Math.min(...all))}, max ${fmt(Math.max(...all))}), ` +
        `${size2(files[name])}, ${fs.statSync(files[name]).size} bytes`);
    }
    console.log(`  ours, release to the page's screenshot request: median ${fmt(median(parts.timer))} ms`);
    console.log(`  ours, screenshot request to on_screenshot: median ${fmt(median(parts.backEnd))} ms`);
    console.log(`  ours has the pixels of the floor's grab: ${same ? 'yes' : 'NO'}${difference}`);
    const overMaim = m.ours / m.maim;
    const overFloor = m.ours / m.floor;
    console.log(`  ours/maim ${overMaim.toFixed(3)} (target ${TARGET.maim}), ours/floor ${overFloor.toFixed(3)} (target ${TARGET.floor})`);
    return same ? Math.max(overMaim / TARGET.maim, overFloor / TARGET.floor) : Infinity;
  } finally {
    await app?.quit();
    await x.stop();
  }
}

const ratios = [];
for (const desk of DESKS) ratios.push(await measureDesk(desk));
console.log(`ratio=${Math.max(...ratios).toFixed(3)}`);
