// Capture from end to end on the real binary: the global shortcut, the overlay window, a
// dragged rectangle, the saved PNG and the event that tells the main page.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import {
  BINARY,
  eventsSeen,
  findWindows,
  invoke,
  launchApp,
  recordEvents,
  sleep,
  startXvfb,
  tempDir,
  waitFor,
  windowInfo,
  xdotool,
} from '../harness.mjs';

const PATTERN_SIZE = { width: 400, height: 300 };

// A picture with hard edges and a gradient, so any offset, scaling or tint shows.
function makePattern(dir) {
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

function rawRgb(file, crop) {
  const args = [file];
  if (crop) args.push('-crop', `${crop.width}x${crop.height}+${crop.x}+${crop.y}`, '+repage');
  args.push('-depth', '8', 'rgb:-');
  return execFileSync('convert', args, { maxBuffer: 64 * 1024 * 1024 });
}

function pngSize(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  return { width, height };
}

// Shows the pattern in a window of its own and answers where its content lies on screen.
async function showKnownWindow(x, pattern) {
  const viewer = spawn('display', ['-geometry', '+300+200', '-title', 'known-content', pattern], {
    env: { ...process.env, ...x.env },
    stdio: 'ignore',
  });
  const id = await waitFor(() => findWindows(x.display, '^known-content$').find((w) => windowInfo(x.display, w).mapped), {
    what: 'known window',
  });
  await sleep(300);
  return { viewer, ...windowInfo(x.display, id) };
}

function windowsOf(x) {
  const all = findWindows(x.display, '^Notewick$').map((id) => ({ id, ...windowInfo(x.display, id) }));
  return {
    overlay: all.find((w) => w.width === x.width && w.height === x.height && w.x === 0 && w.y === 0),
    main: all.find((w) => w.width > 100 && w.width < x.width),
  };
}

async function pressShortcut(x) {
  xdotool(x.display, ['key', 'super+ctrl+a']);
}

// Shown over everything with the keyboard focus, the main window hidden.
async function overlayShown(x) {
  return waitFor(
    () => {
      const { overlay, main } = windowsOf(x);
      if (!overlay?.mapped || main?.mapped) return null;
      return Number(xdotool(x.display, ['getactivewindow'])) === overlay.id ? overlay : null;
    },
    { what: 'overlay shown and focused, main hidden' },
  );
}

async function overlayHidden(x) {
  return waitFor(
    () => {
      const { overlay, main } = windowsOf(x);
      return !overlay?.mapped && main?.mapped ? main : null;
    },
    { what: 'overlay hidden, main shown' },
  );
}

// Press, move in steps (the page takes a corner from every movement after the first), release.
function drag(x, from, to) {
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

function screenshots(folders) {
  return fs.existsSync(folders.screenshots) ? fs.readdirSync(folders.screenshots).filter((f) => f.endsWith('.png')) : [];
}

// The overlay page loads when the overlay is first shown; wait until it can take a drag.
async function overlayPageReady(app) {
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

// While WebDriver drives the app, its key input reaches only the page it is switched to, so
// Escape goes through the overlay page's own handle.
async function pressEscapeInOverlay(app) {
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

async function captureAndCompare(x, app, known, pattern, from, to) {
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

describe('capture with a compositing manager', () => {
  let x;
  let app;
  let known;
  let pattern;
  let firstOverlay;

  before(async () => {
    x = await startXvfb({ width: 1280, height: 800 });
    await x.startWindowManager();
    await x.startCompositor();
    pattern = makePattern(tempDir());
    known = await showKnownWindow(x, pattern);
    app = await launchApp({ x });
    await recordEvents(app.driver);
    assert.equal((await invoke(app.driver, 'get_screenshot_files')).value, null);
  });

  after(async () => {
    known?.viewer.kill();
    await app?.quit();
    await x?.stop();
  });

  test('the shortcut opens the overlay over the whole display, on top and focused', async () => {
    await pressShortcut(x);
    const overlay = await overlayShown(x);
    assert.deepEqual([overlay.x, overlay.y, overlay.width, overlay.height], [0, 0, x.width, x.height]);
    const state = execFileSync('xprop', ['-id', String(overlay.id), '_NET_WM_STATE'], { env: x.env, encoding: 'utf8' });
    assert.match(state, /_NET_WM_STATE_ABOVE/);
    firstOverlay = overlay.id;
    // A second press closes it again.
    await pressShortcut(x);
    await overlayHidden(x);
  });

  test('a dragged rectangle is saved with the exact pixels under it, and the main page is told', async () => {
    const from = { x: known.x + 30, y: known.y + 20 };
    const to = { x: known.x + 250, y: known.y + 190 };
    const { file, overlay } = await captureAndCompare(x, app, known, pattern, from, to);
    assert.equal(overlay.id, firstOverlay, 'the same overlay window is shown again');
    const events = await waitFor(async () => {
      const seen = await eventsSeen(app.driver);
      return seen.length ? seen : null;
    }, { what: 'on_screenshot in the main page' });
    assert.deepEqual(events.at(-1), { event: 'on_screenshot', payload: file });
    const listing = await invoke(app.driver, 'get_screenshot_files');
    assert.deepEqual(listing, { ok: true, value: [file] });
  });

  test('a drag from lower right to upper left captures the same area', async () => {
    const from = { x: known.x + 250, y: known.y + 190 };
    const to = { x: known.x + 30, y: known.y + 20 };
    await captureAndCompare(x, app, known, pattern, from, to);
  });

  test('a click captures nothing and closes the overlay', async () => {
    const count = screenshots(app.folders).length;
    await pressShortcut(x);
    await overlayShown(x);
    xdotool(x.display, ['mousemove', '600', '400', 'click', '1']);
    await overlayHidden(x);
    await sleep(500);
    assert.equal(screenshots(app.folders).length, count);
  });

  test('Escape closes the overlay', async () => {
    await pressShortcut(x);
    await overlayShown(x);
    await overlayPageReady(app);
    await pressEscapeInOverlay(app);
    await overlayHidden(x);
  });

  test('a refused rectangle leaves the overlay open', async () => {
    await pressShortcut(x);
    await overlayShown(x);
    const reply = await invoke(app.driver, 'screenshot', { coords: { origin: [12.5, 40], target: [100, 100] } });
    assert.equal(reply.ok, false);
    assert.match(reply.value, /^invalid args `coords` for command `screenshot`: /);
    assert.ok(windowsOf(x).overlay.mapped);
    await pressEscapeInOverlay(app);
    await overlayHidden(x);
  });
});

describe('capture without a compositing manager', () => {
  let x;
  let app;
  let known;
  let pattern;

  before(async () => {
    x = await startXvfb({ width: 1280, height: 800 });
    await x.startWindowManager();
    pattern = makePattern(tempDir());
    known = await showKnownWindow(x, pattern);
    app = await launchApp({ x });
  });

  after(async () => {
    known?.viewer.kill();
    await app?.quit();
    await x?.stop();
  });

  test('the saved pixels are still those of the screen, not black', async () => {
    const from = { x: known.x + 10, y: known.y + 10 };
    const to = { x: known.x + 390, y: known.y + 290 };
    await captureAndCompare(x, app, known, pattern, from, to);
  });
});

describe('shortcut already taken by another program', () => {
  let x;
  let holder;
  let app;

  before(async () => {
    x = await startXvfb();
    // Another instance grabs Super+Ctrl+A first.
    holder = spawn(BINARY, [], {
      env: { ...process.env, ...x.env, XDG_DATA_HOME: tempDir() },
      stdio: 'ignore',
    });
    await waitFor(() => findWindows(x.display, '^Notewick$').some((id) => windowInfo(x.display, id).mapped), {
      timeout: 20000,
      what: 'first instance',
    });
    await sleep(500);
    app = await launchApp({ x });
  });

  after(async () => {
    await app?.quit();
    holder?.kill('SIGKILL');
    await x?.stop();
  });

  test('the app starts, says why on standard error and still answers', async () => {
    await waitFor(() => /^Unable to register shortcut: .+/m.test(app.logs.stderr), { what: 'the shortcut line' });
    assert.deepEqual(await invoke(app.driver, 'get_screenshot_shortcut'), { ok: true, value: 'Command+Control+A' });
  });
});
