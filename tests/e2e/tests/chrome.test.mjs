// The main window's title bar and menu by the desktop's conventions, and its light or dark look,
// under a real window manager (openbox) without a compositor.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { rawRgb } from '../capture-support.mjs';
import { ROOT, findWindows, keepPicture, js, launchApp, panelShown, sleep, tempDir, waitFor, windowInfo, xdotool, xprop } from '../harness.mjs';

// No desktop named: the window manager draws the title bar.
const ELSEWHERE = { XDG_CURRENT_DESKTOP: '', XDG_SESSION_DESKTOP: '', DESKTOP_SESSION: '' };
const GNOME = { ...ELSEWHERE, XDG_CURRENT_DESKTOP: 'GNOME' };

function mainWindow(x) {
  const [id] = findWindows(x.display, '^Notewick$').filter((w) => windowInfo(x.display, w).mapped);
  return { id, ...windowInfo(x.display, id) };
}

// _NET_FRAME_EXTENTS: what the window manager draws around the window (left, right, top, bottom).
function frameExtents(x, id) {
  const text = (xprop(x.display, ['-id', String(id), '_NET_FRAME_EXTENTS']) ?? '').trim();
  const values = text.match(/=\s*(.*)$/)?.[1];
  return values ? values.split(',').map(Number) : [0, 0, 0, 0];
}

function grabScreen(x, file) {
  execFileSync('import', ['-window', 'root', file], { env: { ...process.env, ...x.env }, timeout: 15000 });
  return file;
}

const keep = (file, name) => keepPicture(name, file);

// Mean luminance (0-255) of an area of a grab.
function luminance(file, area) {
  const rgb = rawRgb(file, area);
  let sum = 0;
  for (let i = 0; i < rgb.length; i += 3) sum += 0.2126 * rgb[i] + 0.7152 * rgb[i + 1] + 0.0722 * rgb[i + 2];
  return sum / (rgb.length / 3);
}

// How many pixels of `area` differ between two grabs by more than a little.
function changedPixels(before, afterwards, area) {
  const [a, b] = [rawRgb(before, area), rawRgb(afterwards, area)];
  let changed = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 24) changed += 1;
  }
  return changed;
}

// The page in the state a returning user sees first: the settings put away.
async function toPreview(driver) {
  await waitFor(async () => (await panelShown(driver)) === 'settings', { what: 'first-run settings' });
  await js(driver, "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel' });
  await sleep(500);
}

describe("the window's chrome", () => {
  let x;
  let work;

  before(async () => {
    x = await startX();
    work = tempDir('notewick-chrome-');
  });

  after(async () => {
    await x?.stop();
  });

  // The page under a closed menu comes back as it was, within a moment (on two busy cores the
  // repaint came later than 800 ms after the menu closed); a rectangle left there fails.
  async function closedMenuRepainted(before, under, name) {
    let changed = -1;
    try {
      await waitFor(() => {
        changed = changedPixels(before, grabScreen(x, path.join(work, name)), under);
        return changed === 0;
      }, { timeout: 10000, interval: 250, what: 'the page under the closed menu as it was' });
    } catch {
      assert.equal(changed, 0, 'the page under the closed menu is as it was');
    }
  }

  // The screen once the page has drawn there: the area is the same in two grabs in a row (and
  // dark, where the page is). On two busy cores the first grab had caught the page not yet drawn,
  // all white, and every later look found it "changed".
  async function settledGrab(name, area, dark = false) {
    const file = path.join(work, name);
    let last = null;
    await waitFor(() => {
      const next = grabScreen(x, path.join(work, last?.endsWith('-a.png') ? `${name}-b.png` : `${name}-a.png`));
      const settled = last !== null && changedPixels(last, next, area) === 0 && (!dark || luminance(next, area) < 100);
      last = next;
      if (settled) fs.copyFileSync(next, file);
      return settled;
    }, { timeout: 20000, interval: 300, what: `the page drawn under ${name}` });
    return file;
  }

  async function startX() {
    const { startXvfb } = await import('../harness.mjs');
    const server = await startXvfb();
    await server.startWindowManager();
    return server;
  }

  test("elsewhere: the desktop's title bar over a menu bar, one title bar, and a closed menu leaves the page as it was", async () => {
    const app = await launchApp({ x, env: { ...ELSEWHERE, GTK_THEME: 'Adwaita:dark' } });
    try {
      await toPreview(app.driver);
      const win = mainWindow(x);
      const [, , top] = frameExtents(x, win.id);
      assert.ok(top >= 15, `the window manager's title bar is ${top} px`);
      const [innerHeight, strip] = await js(app.driver, "return [window.innerHeight, !!document.querySelector('[data-notewick-drag-region], .title-strip')]");
      assert.equal(strip, false, 'the page draws no title strip of its own');
      const menuBar = win.height - innerHeight;
      assert.ok(menuBar >= 18 && menuBar <= 40, `a menu bar of ${menuBar} px above the page`);

      // The File menu, opened and closed with the pointer, over the dark page.
      const before = await settledGrab('menu-bar-before.png', { x: win.x + 80, y: win.y + menuBar + 4, width: 280, height: 150 }, true);
      xdotool(x.display, ['mousemove', String(win.x + 96), String(win.y + 12), 'click', '1']);
      await sleep(800);
      const open = grabScreen(x, path.join(work, 'menu-bar-open.png'));
      const under = { x: win.x + 80, y: win.y + menuBar + 4, width: 280, height: 150 };
      assert.ok(changedPixels(before, open, under) > 2000, 'the File menu opened over the page');
      keep(open, 'window-menu-bar.png');
      xdotool(x.display, ['key', 'Escape']);
      await closedMenuRepainted(before, under, 'menu-bar-closed.png');

      // The menu's Settings... (Ctrl+,) opens the settings.
      xdotool(x.display, ['key', 'ctrl+comma']);
      await waitFor(async () => (await panelShown(app.driver)) === 'settings', { what: 'settings from the menu' });
    } finally {
      await app.quit();
    }
  });

  test('on a GNOME-like desktop: a header bar with the primary menu, and no menu bar', async () => {
    const app = await launchApp({ x, env: GNOME });
    try {
      await toPreview(app.driver);
      const win = mainWindow(x);
      assert.deepEqual(frameExtents(x, win.id), [0, 0, 0, 0], 'the window manager draws no title bar');
      const innerHeight = await js(app.driver, 'return window.innerHeight');
      // The header bar (about 46 px) and the client-side frame's shadows; a menu bar would add 25 more.
      const above = win.height - innerHeight;
      assert.ok(above >= 40 && above <= 70, `${above} px above the page`);

      const before = await settledGrab('header-bar-before.png', { x: win.x + win.width - 260, y: win.y + above + 20, width: 200, height: 200 });
      xdotool(x.display, ['mousemove', String(win.x + 100), String(win.y + 80), 'click', '1', 'sleep', '0.3', 'key', 'F10']);
      await sleep(800);
      const open = grabScreen(x, path.join(work, 'header-bar-open.png'));
      // The primary menu drops from the header bar's right end over the page.
      const under = { x: win.x + win.width - 260, y: win.y + above + 20, width: 200, height: 200 };
      assert.ok(changedPixels(before, open, under) > 2000, 'F10 opened the primary menu');
      keep(open, 'window-header-bar.png');
      xdotool(x.display, ['key', 'Escape']);
      await closedMenuRepainted(before, under, 'header-bar-closed.png');
    } finally {
      await app.quit();
    }
  });
});

async function privateSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let address = '';
  daemon.stdout.on('data', (chunk) => (address += chunk));
  await waitFor(() => address.includes('\n'), { what: 'dbus-daemon' });
  return { address: address.trim(), stop: () => daemon.kill('SIGTERM') };
}

describe("the desktop's light or dark preference", () => {
  let x;
  let work;

  before(async () => {
    const { startXvfb } = await import('../harness.mjs');
    x = await startXvfb();
    await x.startWindowManager();
    work = tempDir('notewick-scheme-');
  });

  after(async () => {
    await x?.stop();
  });

  const look = (driver) =>
    js(driver, 'return [document.documentElement.dataset.colorScheme, getComputedStyle(document.documentElement).backgroundColor]');
  // The menu bar GTK draws: its look follows the preference as the page's does.
  const menuBarLuminance = (name) => {
    const win = mainWindow(x);
    return luminance(grabScreen(x, path.join(work, name)), { x: win.x + 200, y: win.y + 4, width: 200, height: 16 });
  };

  test("the Settings portal's color-scheme, read at start and followed when it changes", async () => {
    // A session bus of its own: the test run's bus may have a real portal on it already.
    const bus = await privateSessionBus();
    const busEnv = { DBUS_SESSION_BUS_ADDRESS: bus.address };
    const portal = spawn('/usr/bin/python3', [path.join(ROOT, 'tests/support/fake-settings-portal.py'), '1'], {
      stdio: ['pipe', 'pipe', 'inherit'],
      env: { ...process.env, ...busEnv },
    });
    let out = '';
    portal.stdout.on('data', (chunk) => (out += chunk));
    try {
      await waitFor(() => out.includes('ready'), { what: 'the fake Settings portal' });
      const app = await launchApp({ x, env: { ...ELSEWHERE, ...busEnv } });
      try {
        await waitFor(async () => (await look(app.driver))[0] === 'dark', { what: 'dark from the portal' });
        assert.deepEqual(await look(app.driver), ['dark', 'rgb(29, 35, 42)']);
        await sleep(500);
        const dark = menuBarLuminance('portal-dark.png');
        portal.stdin.write('2\n');
        await waitFor(async () => (await look(app.driver))[0] === 'light', { what: 'light after the change' });
        assert.deepEqual(await look(app.driver), ['light', 'rgb(246, 247, 249)']);
        await sleep(500);
        const light = menuBarLuminance('portal-light.png');
        assert.ok(light - dark > 80, `GTK's menu bar followed: luminance ${dark.toFixed(0)} then ${light.toFixed(0)}`);
        // A page loaded again has the scheme before its scripts run.
        await js(app.driver, 'location.reload()');
        await waitFor(async () => (await js(app.driver, 'return document.readyState')) === 'complete', { what: 'reload' });
        assert.equal((await look(app.driver))[0], 'light');
      } finally {
        await app.quit();
      }
    } finally {
      portal.kill('SIGTERM');
      bus.stop();
    }
  });

  for (const [what, env, scheme] of [
    ['without a portal, the GTK theme in use: light', {}, 'light'],
    ['without a portal, a dark GTK theme', { GTK_THEME: 'Adwaita:dark' }, 'dark'],
  ]) {
    test(what, async () => {
      const app = await launchApp({ x, env: { ...ELSEWHERE, ...env } });
      try {
        assert.equal((await look(app.driver))[0], scheme);
      } finally {
        await app.quit();
      }
    });
  }
});
