// The end-to-end harness: an X server per test file, the real test binary started and
// driven by WebKitGTK's own WebDriver, and small helpers to talk to its pages and windows.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD = process.env.NOTEWICK_BUILD_DIR ?? path.join(ROOT, 'build-test');
export const BINARY = path.join(BUILD, 'notewick-test');
export const IDENTIFIER = 'io.notewick.Notewick';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every WebDriver call gets a deadline of ours: a binary that never opens the inspector
// port would leave the request hanging.
export function withTimeout(promise, ms, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} timed out after ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

export async function waitFor(check, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`waiting for ${what} timed out (last: ${last instanceof Error ? last.message : last})`);
}

// Folders made by tempDir go when the test file's process ends well; after a failure they stay,
// with the logs and grabs the failure message points to.
const madeFolders = [];
process.on('exit', (code) => {
  if (code !== 0 || process.env.NOTEWICK_KEEP_TEMP) return;
  for (const folder of madeFolders) {
    try {
      fs.rmSync(folder, { recursive: true, force: true });
    } catch {
      // A folder still being written by a process that outlived the file: left for the system.
    }
  }
});

export function tempDir(prefix = 'notewick-e2e-') {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  madeFolders.push(folder);
  return folder;
}

// Where grabs worth keeping go: NOTEWICK_KEEP_PICTURES (e.g. docs/pictures to refresh the
// documentation's pictures), or nowhere, so that a test run leaves the checkout as it was.
export const KEEP_PICTURES = process.env.NOTEWICK_KEEP_PICTURES || null;

// Keeps a grab (a PNG's bytes or a file) under `name` when grabs are kept.
export function keepPicture(name, grab) {
  if (!KEEP_PICTURES) return;
  fs.mkdirSync(KEEP_PICTURES, { recursive: true });
  const target = path.join(KEEP_PICTURES, name);
  if (Buffer.isBuffer(grab)) fs.writeFileSync(target, grab);
  else fs.copyFileSync(grab, target);
}

function stop(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

// The processes whose parent is `pid`.
function childrenOf(pid) {
  const children = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) children.push(Number(entry));
    } catch {} // ended meanwhile
  }
  return children;
}

// Running until it is a zombie or gone: a zombie's connections (and with them its windows and
// key grabs) are closed.
const alive = (pid) => {
  try {
    return !/^\S+ \S+ Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/\(.*\)/s, 'x'));
  } catch {
    return false;
  }
};

// Resolves once `pid` has ended (a zombie counts: its connections are closed): asked to end after
// 3 s, made to after 10 s.
async function processGone(pid) {
  const started = Date.now();
  let signalled = null;
  while (alive(pid)) {
    const waited = Date.now() - started;
    const due = waited > 10000 ? 'SIGKILL' : waited > 3000 ? 'SIGTERM' : null;
    if (due && due !== signalled) {
      try {
        process.kill(pid, due);
      } catch {}
      signalled = due;
      if (due === 'SIGKILL') process.stderr.write(`harness: the app (pid ${pid}) ignored SIGTERM for 7 s: killed\n`);
    }
    await sleep(50);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => socket.end(() => resolve(true)));
    socket.once('error', () => resolve(false));
  });
}

// An X server of its own, so tests never share windows, focus or key grabs.
export async function startXvfb({ width = 1280, height = 800 } = {}) {
  for (let attempt = 0; attempt < 50; attempt++) {
    const number = 100 + Math.floor(Math.random() * 400);
    if (fs.existsSync(`/tmp/.X11-unix/X${number}`) || fs.existsSync(`/tmp/.X${number}-lock`)) continue;
    const child = spawn('Xvfb', [`:${number}`, '-screen', '0', `${width}x${height}x24`, '-noreset', '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    try {
      await waitFor(() => fs.existsSync(`/tmp/.X11-unix/X${number}`) || child.exitCode !== null, {
        timeout: 10000,
        what: 'Xvfb',
      });
    } catch {
      await stop(child);
      continue;
    }
    if (child.exitCode !== null) continue;
    const display = `:${number}`;
    const helpers = [];
    return {
      display,
      width,
      height,
      env: { DISPLAY: display },
      // A compositing manager or a window manager on this server, ended with it.
      async startCompositor() {
        const picom = spawn('picom', ['--backend', 'xrender', '--no-fading-openclose'], {
          env: { ...process.env, DISPLAY: display },
          stdio: 'ignore',
        });
        helpers.push(picom);
        // picom exits at once on bad arguments or without the extensions it needs.
        await sleep(700);
        if (picom.exitCode !== null) throw new Error(`picom exited with status ${picom.exitCode}`);
        return picom;
      },
      async startWindowManager() {
        const openbox = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
        helpers.push(openbox);
        await waitFor(() => xprop(display, ['-root', '_NET_SUPPORTING_WM_CHECK'])?.includes('window id'), {
          timeout: 10000,
          what: 'openbox',
        });
        return openbox;
      },
      async stopHelper(child) {
        await stop(child);
      },
      async stop() {
        for (const helper of helpers.reverse()) await stop(helper);
        await stop(child);
      },
    };
  }
  throw new Error('no free X display found');
}

export function xprop(display, args) {
  try {
    return execFileSync('xprop', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 5000 });
  } catch {
    return null;
  }
}

export function xdotool(display, args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 10000 }).trim();
}

// A window's geometry and state, read from the X server.
export function windowInfo(display, windowId) {
  const out = execFileSync('xwininfo', ['-id', String(windowId)], { env: { DISPLAY: display }, encoding: 'utf8' });
  const number = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    mapped: /Map State: IsViewable/.test(out),
  };
}

export function findWindows(display, name) {
  try {
    return xdotool(display, ['search', '--name', name]).split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// The main window: the largest shown window of that name that the taskbar lists (GTK makes small
// ones of its own; the overlay, kept out of the taskbar, is shown off the screen once after start).
export function mainWindow(display, name = '^Notewick$') {
  const shown = findWindows(display, name)
    .map((id) => ({ id, ...windowInfo(display, id) }))
    .filter((w) => w.mapped && !xprop(display, ['-id', String(w.id), '_NET_WM_STATE'])?.includes('_NET_WM_STATE_SKIP_TASKBAR'));
  return shown.sort((a, b) => b.width * b.height - a.width * a.height)[0];
}

// Where the middle of a page's element is on the screen: the page lies below the main window's
// menu bar or header bar, across its whole width.
export async function screenPoint(driver, display, element) {
  const main = mainWindow(display);
  const at = await driver.executeScript(
    'const r = arguments[0].getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2, top: window.innerHeight };',
    element,
  );
  return { x: main.x + Math.round(at.x), y: main.y + (main.height - at.top) + Math.round(at.y) };
}

// The app's tooltips shown on the screen now (GTK's own windows, of their window type).
export function shownTooltips(display) {
  return findWindows(display, '^Notewick$').filter(
    (id) => windowInfo(display, id).mapped && xprop(display, ['-id', String(id), '_NET_WM_WINDOW_TYPE'])?.includes('_NET_WM_WINDOW_TYPE_TOOLTIP'),
  );
}

// Keys pressed as a user presses them (XTest, through the toolkit's own key handling), in the
// main window: WebDriver's keys reach the page without it.
export async function pressKeys(display, keys) {
  const main = mainWindow(display);
  if (!main) throw new Error('no main window to press keys in');
  const active = () => {
    try {
      return Number(xdotool(display, ['getactivewindow']));
    } catch {
      return 0;
    }
  };
  if (active() !== main.id) {
    xdotool(display, ['windowactivate', main.id.toString()]);
    await waitFor(() => active() === main.id, { what: 'the main window active' });
  }
  xdotool(display, ['key', '--clearmodifiers', keys]);
}

// The app's own folders, fresh for each launch unless given.
export function appFolders(base = tempDir()) {
  const dataHome = path.join(base, 'data');
  const configHome = path.join(base, 'config');
  const cacheHome = path.join(base, 'cache');
  fs.mkdirSync(dataHome, { recursive: true });
  fs.mkdirSync(configHome, { recursive: true });
  return { base, dataHome, configHome, cacheHome, screenshots: path.join(dataHome, IDENTIFIER, 'screenshots') };
}

let launches = 0;

// Starts the test binary through WebKitWebDriver and opens a session on its main page. Each
// launch is its own instance on the session bus unless `env` names NOTEWICK_TEST_APP_ID.
export async function launchApp({ x, folders = appFolders(), env = {} }) {
  launches += 1;
  const port = await freePort();
  const logs = { stdout: '', stderr: '' };
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      ...x.env,
      XDG_DATA_HOME: folders.dataHome,
      XDG_CONFIG_HOME: folders.configHome,
      // Thumbnails go to the test's own cache, never the user's.
      ...(folders.cacheHome ? { XDG_CACHE_HOME: folders.cacheHome } : {}),
      GTK_A11Y: 'none',
      NO_AT_BRIDGE: '1',
      NOTEWICK_TEST_APP_ID: `io.notewick.Notewick.Test${process.pid}n${launches}`,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  driverProcess.stdout.on('data', (chunk) => (logs.stdout += chunk));
  driverProcess.stderr.on('data', (chunk) => (logs.stderr += chunk));
  await waitFor(() => portOpen(port), { timeout: 10000, what: 'WebKitWebDriver' });
  const capabilities = {
    browserName: 'Notewick',
    'webkitgtk:browserOptions': { binary: BINARY, args: [] },
  };
  const driver = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
  try {
    await withTimeout(driver.getSession(), 45000, 'new WebDriver session');
    await withTimeout(driver.manage().setTimeouts({ script: 30000, pageLoad: 30000, implicit: 0 }), 10000, 'timeouts');
    await waitFor(() => withTimeout(driver.executeScript('return document.readyState'), 5000, 'readyState').then((s) => s === 'complete'), {
      timeout: 20000,
      what: 'main page',
    });
  } catch (error) {
    await stop(driverProcess);
    error.message += `\n--- app stderr ---\n${logs.stderr}`;
    throw error;
  }
  return {
    driver,
    driverPid: driverProcess.pid, // the binary runs as its child
    logs,
    folders,
    async quit() {
      const apps = childrenOf(driverProcess.pid);
      // WebKitWebDriver answers the end of the session with "no such window" once the app has closed
      // its windows, and does not always end the app: what is left is asked to end below.
      await withTimeout(driver.quit(), 15000, 'quit').catch(() => {});
      await stop(driverProcess);
      // The binary outlives WebKitWebDriver for a moment; a later launch on the same display must
      // not meet its windows or find the shortcut still taken.
      await Promise.all(apps.map((pid) => processGone(pid)));
    },
  };
}

// Calls a command through the page's bridge events, as the front end does; resolves with {ok, value}.
export function invoke(driver, cmd, args = {}, timeout = 30000) {
  return withTimeout(
    driver.executeAsyncScript(
      function (cmd, args, done) {
        const id = `e2e-${Math.random()}`;
        document.addEventListener('notewick:reply', function onReply(event) {
          const reply = JSON.parse(event.detail);
          if (reply.id !== id) return;
          document.removeEventListener('notewick:reply', onReply);
          done({ ok: reply.ok, value: reply.value });
        });
        document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id, cmd, args }) }));
      },
      cmd,
      args,
    ),
    timeout,
    `invoke ${cmd}`,
  );
}

// Records the back end's events in the page, for eventsSeen().
export function recordEvents(driver) {
  return driver.executeScript(function () {
    window.__notewickEvents = [];
    document.addEventListener('notewick:event', (event) => window.__notewickEvents.push(JSON.parse(event.detail)));
  });
}

export function eventsSeen(driver) {
  return driver.executeScript('return window.__notewickEvents || []');
}

// Lines that the program's logger wrote ("<time> <level> Notewick: ...").
export function logLines(text) {
  return text.split('\n').filter((line) => /^\d{4}-\d\d-\d\dT\S+ \S+ Notewick: /.test(line));
}

// Runs a script in the page and answers its value.
export const js = (driver, script, ...args) => withTimeout(driver.executeScript(script, ...args), 10000, 'script');

// Which panel of the main window shows: 'settings', 'screenshot-preview', 'present-notes' or 'none'.
export const panelShown = (driver) =>
  js(
    driver,
    `if (document.querySelector('.settings-panel')) return 'settings';
     if (document.querySelector('.preview-panel')) return 'screenshot-preview';
     if (document.querySelector('.results-panel')) return 'present-notes';
     return 'none';`,
  );

// Quits `app` and starts the binary again on the same folders, with `env`: every file that builds
// state ends this way, so a start on warm folders is part of each.
export async function restartApp(app, { x, env = {} }) {
  await app.quit();
  return launchApp({ x, folders: app.folders, env });
}

// The thumbnails cached for the list, by file name, with their inodes: one served from the cache
// keeps its inode, one made again gets a new file.
export function cachedThumbnails(folders) {
  const dir = path.join(folders.cacheHome, IDENTIFIER, 'thumbnails');
  if (!fs.existsSync(dir)) return new Map();
  return new Map(fs.readdirSync(dir).map((name) => [name, fs.statSync(path.join(dir, name)).ino]));
}

// The paths the main window's list shows, top first, once the first `count` rows have drawn
// their thumbnails.
export function listedWithThumbnails(driver, count) {
  return waitFor(
    async () => {
      const rows = await js(
        driver,
        `return [...document.querySelectorAll('.screenshot-entry-button')].map((b) => {
           const i = b.querySelector('img');
           return { path: b.title, drawn: !!i && i.complete && i.naturalWidth > 0 };
         })`,
      );
      return rows.length >= count && rows.slice(0, count).every((r) => r.drawn) && rows.map((r) => r.path);
    },
    { timeout: 20000, what: `${count} listed screenshots with their thumbnails` },
  );
}
