// Helpers of the capture tests: a known picture in a window of its own, the overlay's windows
// and page, a drag through XTest, and the saved PNG compared with the picture.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { cachedThumbnails, findWindows, invoke, listedWithThumbnails, restartApp, sleep, waitFor, windowInfo, xdotool } from './harness.mjs';

export const PATTERN_SIZE = { width: 400, height: 300 };

// A picture with hard edges and a gradient, so any offset, scaling or tint shows.
export function makePattern(dir) {
  const file = path.join(dir, 'pattern.png');
  execFileSync('convert', [
    '-size', `${PATTERN_SIZE.width}x${PATTERN_SIZE.height}`, 'gradient:#d02020-#2040e0',
    '-fill', '#10c040', '-draw', 'rectangle 40,40 160,130',
    '-fill', '#f0e020', '-draw', 'circle 300,200 340,240',
    '-fill', 'white', '-draw', 'rectangle 200,20 210,280',
    `PNG24:${file}`,
  ]);
  return file;
}

export function rawRgb(file, crop) {
  const args = [file];
  if (crop) args.push('-crop', `${crop.width}x${crop.height}+${crop.x}+${crop.y}`, '+repage');
  args.push('-depth', '8', 'rgb:-');
  return execFileSync('convert', args, { maxBuffer: 64 * 1024 * 1024 });
}

export function pngSize(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  return { width, height };
}

// Starts a viewer program on the display and, once its window titled `title` is on screen and has
// drawn, answers where its content lies.
async function showViewer(x, command, args, title, settleMs) {
  const viewer = spawn(command, args, { env: { ...process.env, ...x.env }, stdio: 'ignore' });
  const id = await waitFor(() => findWindows(x.display, `^${title}$`).find((w) => windowInfo(x.display, w).mapped), {
    what: `window ${title}`,
  });
  await sleep(settleMs);
  return { viewer, id, ...windowInfo(x.display, id) };
}

// Shows the pattern in a window of its own and answers where its content lies on screen.
export function showKnownWindow(x, pattern, geometry = '+300+200', title = 'known-content') {
  return showViewer(x, 'display', ['-geometry', geometry, '-title', title, pattern], title, 300);
}

// Shows the pattern undecorated at `at` in a window that takes `delayMs` to draw each time it is
// exposed (slow-viewer.py), and answers where its content lies on screen.
export function showSlowWindow(x, pattern, delayMs, at, title = 'slow-content') {
  const script = path.join(path.dirname(new URL(import.meta.url).pathname), 'slow-viewer.py');
  const args = [script, pattern, String(delayMs), title, String(at.x), String(at.y)];
  return showViewer(x, '/usr/bin/python3', args, title, 500);
}

export function windowsOf(x) {
  const all = findWindows(x.display, '^Notewick$').map((id) => ({ id, ...windowInfo(x.display, id) }));
  return {
    overlay: all.find((w) => w.width === x.width && w.height === x.height && w.x === 0 && w.y === 0),
    // The hidden overlay's window exists from start-up at its default size: a main window on
    // screen is taken first.
    main: all.find((w) => w.mapped && w.width > 100 && w.width < x.width) ?? all.find((w) => w.width > 100 && w.width < x.width),
  };
}

export async function pressShortcut(x) {
  xdotool(x.display, ['key', 'super+ctrl+a']);
}

// Shown over everything with the keyboard focus, the main window hidden.
export async function overlayShown(x) {
  return waitFor(
    () => {
      const { overlay, main } = windowsOf(x);
      if (!overlay?.mapped || main?.mapped) return null;
      return Number(xdotool(x.display, ['getactivewindow'])) === overlay.id ? overlay : null;
    },
    { what: 'overlay shown and focused, main hidden' },
  );
}

export async function overlayHidden(x) {
  return waitFor(
    () => {
      const { overlay, main } = windowsOf(x);
      return !overlay?.mapped && main?.mapped ? main : null;
    },
    { what: 'overlay hidden, main shown' },
  );
}

// Press, move in steps (the page takes a corner from every movement after the first), release.
export function drag(x, from, to) {
  const steps = 6;
  const moves = [];
  for (let i = 1; i <= steps; i++) {
    const px = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const py = Math.round(from.y + ((to.y - from.y) * i) / steps);
    moves.push('mousemove', String(px), String(py), 'sleep', '0.03');
  }
  xdotool(x.display, ['mousemove', String(from.x), String(from.y), 'sleep', '0.05', 'mousedown', '1', 'sleep', '0.05',
    ...moves, 'mouseup', '1']);
}

export function screenshots(folders) {
  return fs.existsSync(folders.screenshots) ? fs.readdirSync(folders.screenshots).filter((f) => f.endsWith('.png')) : [];
}

// The overlay page loads when the overlay is first shown; wait until it can take a drag.
export async function overlayPageReady(app) {
  const main = await app.driver.getWindowHandle();
  try {
    await waitFor(async () => {
      for (const handle of await app.driver.getAllWindowHandles()) {
        if (handle === main) continue;
        await app.driver.switchTo().window(handle);
        if ((await app.driver.getCurrentUrl()).includes('window_id=overlay')) {
          return app.driver.executeScript("return document.readyState === 'complete' && !!document.getElementById('container')");
        }
      }
      return false;
    }, { timeout: 20000, what: 'overlay page' });
  } finally {
    await app.driver.switchTo().window(main);
  }
}

// Runs `work` with WebDriver switched to the overlay page, then switches back to the main page.
export async function inOverlayPage(app, work) {
  const main = await app.driver.getWindowHandle();
  try {
    for (const handle of await app.driver.getAllWindowHandles()) {
      if (handle === main) continue;
      await app.driver.switchTo().window(handle);
      if ((await app.driver.getCurrentUrl()).includes('window_id=overlay')) return await work(app.driver);
    }
    throw new Error('no overlay page');
  } finally {
    await app.driver.switchTo().window(main);
  }
}

// Compares the PNG's pixels with `area` of the picture; returns how many bytes differ.
export function differingBytes(file, pattern, area) {
  const got = rawRgb(file);
  const want = rawRgb(pattern, area);
  if (got.length !== want.length) return Math.max(got.length, want.length);
  let differing = 0;
  for (let i = 0; i < want.length; i++) if (got[i] !== want[i]) differing++;
  return differing;
}

// The next new PNG in the screenshot folder.
export async function newScreenshot(app, before) {
  const name = await waitFor(() => screenshots(app.folders).find((f) => !before.has(f)), {
    timeout: 15000,
    what: 'new screenshot file',
  });
  return path.join(app.folders.screenshots, name);
}

// While WebDriver drives the app, its key input reaches only the page it is switched to, so
// Escape goes through the overlay page's own handle.
export async function pressEscapeInOverlay(app) {
  const main = await app.driver.getWindowHandle();
  try {
    for (const handle of await app.driver.getAllWindowHandles()) {
      if (handle === main) continue;
      await app.driver.switchTo().window(handle);
      if ((await app.driver.getCurrentUrl()).includes('window_id=overlay')) {
        await app.driver.actions().sendKeys(Key.ESCAPE).perform();
        return;
      }
    }
    throw new Error('no overlay page');
  } finally {
    await app.driver.switchTo().window(main);
  }
}

export async function captureAndCompare(x, app, known, pattern, from, to) {
  const before = new Set(screenshots(app.folders));
  await sleep(1100); // names have a resolution of one second
  await pressShortcut(x);
  const overlay = await overlayShown(x);
  await overlayPageReady(app);
  drag(x, from, to);
  const name = await waitFor(() => screenshots(app.folders).find((f) => !before.has(f)), {
    timeout: 15000,
    what: 'new screenshot file',
  });
  await overlayHidden(x);
  const file = path.join(app.folders.screenshots, name);
  const area = {
    x: Math.min(from.x, to.x) - known.x,
    y: Math.min(from.y, to.y) - known.y,
    width: Math.abs(to.x - from.x),
    height: Math.abs(to.y - from.y),
  };
  assert.deepEqual(pngSize(file), { width: area.width, height: area.height });
  const got = rawRgb(file);
  const want = rawRgb(pattern, area);
  let differing = 0;
  for (let i = 0; i < want.length; i++) if (got[i] !== want[i]) differing++;
  assert.equal(differing, 0, `${differing} of ${want.length} bytes differ from the window's content`);
  return { file, overlay };
}


// Started again on the same folders: the captures are listed as before, newest first, with the
// thumbnails the first start cached, served from the cache rather than made again. Answers the
// new app.
export async function restartShowsCaptures(x, app, env = {}) {
  const kept = (await invoke(app.driver, 'get_screenshot_files')).value;
  assert.ok(kept?.length > 0, 'captures were made');
  const rows = Math.min(kept.length, 3);
  await listedWithThumbnails(app.driver, rows);
  const cached = cachedThumbnails(app.folders);
  const next = await restartApp(app, { x, env });
  assert.deepEqual((await invoke(next.driver, 'get_screenshot_files')).value, kept);
  assert.deepEqual((await listedWithThumbnails(next.driver, rows)).slice(0, rows), kept.slice(0, rows));
  const now = cachedThumbnails(next.folders);
  assert.deepEqual([...now.keys()].filter((name) => !cached.has(name)), [], 'thumbnails were made again, not served from the cache');
  for (const [name, inode] of cached) assert.equal(now.get(name), inode, `thumbnail ${name} was written again`);
  return next;
}
