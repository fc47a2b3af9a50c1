// Capture from end to end on the real binary: the global shortcut, the overlay window, a
// dragged rectangle, the saved PNG and the event that tells the main page.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import {
  captureAndCompare,
  inOverlayPage,
  makePattern,
  overlayHidden,
  overlayPageReady,
  overlayShown,
  pressEscapeInOverlay,
  pressShortcut,
  restartShowsCaptures,
  screenshots,
  showKnownWindow,
  showSlowWindow,
  windowsOf,
} from '../capture-support.mjs';
import {
  BINARY,
  eventsSeen,
  findWindows,
  invoke,
  js,
  launchApp,
  recordEvents,
  sleep,
  startXvfb,
  tempDir,
  waitFor,
  windowInfo,
  xdotool,
} from '../harness.mjs';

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
    // Away from where the window manager would put a window shown again.
    xdotool(x.display, ['windowmove', '--sync', String(windowsOf(x).main.id), '233', '97']);
    const main = windowsOf(x).main;
    await pressShortcut(x);
    const overlay = await overlayShown(x);
    assert.deepEqual([overlay.x, overlay.y, overlay.width, overlay.height], [0, 0, x.width, x.height]);
    const state = execFileSync('xprop', ['-id', String(overlay.id), '_NET_WM_STATE'], { env: x.env, encoding: 'utf8' });
    assert.match(state, /_NET_WM_STATE_ABOVE/);
    firstOverlay = overlay.id;
    // A second press closes it again, and the main window comes back where it was.
    await pressShortcut(x);
    const back = await overlayHidden(x);
    assert.deepEqual([back.x, back.y], [main.x, main.y]);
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

  test('a click on the bare screen captures nothing and closes the overlay', async () => {
    const count = screenshots(app.folders).length;
    await pressShortcut(x);
    await overlayShown(x);
    // Away from the known window: a click on a window captures that window.
    xdotool(x.display, ['mousemove', '1100', '700', 'click', '1']);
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

  test('one press of Escape on the keyboard closes the overlay, however often it was opened', async () => {
    // Real key events through the X server and GTK, not WebDriver's: a press the page acted on
    // but left unhandled was handed back to GTK after the overlay had gone, and the next
    // showing's first key went to GTK instead of the page.
    for (let use = 1; use <= 3; use++) {
      await pressShortcut(x);
      await overlayShown(x);
      await overlayPageReady(app);
      // Pressed once the page has the keyboard, as a user presses it once the overlay is up.
      await waitFor(() => inOverlayPage(app, (d) => d.executeScript('return document.hasFocus()')), { what: `the overlay page focused (use ${use})` });
      xdotool(x.display, ['key', 'Escape']);
      await waitFor(() => !windowsOf(x).overlay?.mapped, { timeout: 5000, what: `the overlay closed by one Escape (use ${use})` });
      await overlayHidden(x);
    }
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

  test('started again on the same folders, it lists the captures with their cached thumbnails', async () => {
    app = await restartShowsCaptures(x, app);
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

  test('a window under the main window that repaints slowly is shown repainted, not as the main window', async () => {
    const slow = await showSlowWindow(x, pattern, 150, { x: 700, y: 150 });
    try {
      // The main window over it, so that hiding the main window is what exposes it.
      const main = findWindows(x.display, '^Notewick$').find((w) => windowInfo(x.display, w).mapped);
      xdotool(x.display, ['windowmove', main, '650', '100']);
      xdotool(x.display, ['windowsize', main, '540', '420']);
      xdotool(x.display, ['windowactivate', '--sync', main]);
      await sleep(500);
      const from = { x: slow.x + 10, y: slow.y + 10 };
      const to = { x: slow.x + 390, y: slow.y + 290 };
      await captureAndCompare(x, app, slow, pattern, from, to);
    } finally {
      slow.viewer.kill();
    }
  });

  test('started again on the same folders, it lists the captures with their cached thumbnails', async () => {
    app = await restartShowsCaptures(x, app);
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

  test('the page names no shortcut that nothing presses, and says how to bind one', async () => {
    assert.deepEqual(await invoke(app.driver, 'get_shortcut_binding'), { ok: true, value: { state: 'none' } });
    const text = () => js(app.driver, 'return document.body.innerText');
    await waitFor(async () => /Bind a key to notewick --capture in your desktop's keyboard settings/.test(await text()), {
      what: 'the advice',
    });
    assert.doesNotMatch(await text(), /Super\+Ctrl\+A/);
  });
});
