// The overlay on a desk of two monitors (one wide Xvfb screen split into two RandR monitors;
// GDK 3 lists only the first, which has the output),
// with and without a compositing manager: drags on the second monitor and across both, the size
// readout, a click on a window, the arrow keys of a held selection, and the last region again.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import {
  differingBytes,
  drag,
  inOverlayPage,
  makePattern,
  newScreenshot,
  overlayHidden,
  overlayPageReady,
  overlayShown,
  pngSize,
  pressShortcut,
  restartShowsCaptures,
  screenshots,
  showKnownWindow,
  windowsOf,
} from '../capture-support.mjs';
import { BINARY, eventsSeen, invoke, js, launchApp, recordEvents, sleep, startXvfb, tempDir, waitFor, windowInfo, xdotool, xprop } from '../harness.mjs';

const NOTE_GRAB = process.env.NOTEWICK_NOTE_GRAB; // where to keep a picture of the overlay mid-drag

function splitIntoTwoMonitors(x) {
  const env = { ...process.env, DISPLAY: x.display };
  const half = x.width / 2;
  // The first takes the screen's one output (which then leaves its automatic monitor), the second has none.
  execFileSync('xrandr', ['--setmonitor', 'LEFT', `${half}/338x${x.height}/211+0+0`, 'screen'], { env });
  execFileSync('xrandr', ['--setmonitor', 'RIGHT', `${half}/338x${x.height}/211+${half}+0`, 'none'], { env });
  const listed = execFileSync('xrandr', ['--listmonitors'], { env, encoding: 'utf8' });
  assert.match(listed, /Monitors: 2/);
}

// Press, drag in steps, and hold the button: the page shows the rectangle and its size.
function pressAndDrag(x, from, to) {
  const moves = [];
  for (let i = 1; i <= 6; i++) {
    moves.push('mousemove', String(Math.round(from.x + ((to.x - from.x) * i) / 6)), String(Math.round(from.y + ((to.y - from.y) * i) / 6)));
    moves.push('sleep', '0.03');
  }
  // A busy web view merges movements; the page takes a corner only from a movement after the one
  // that brought the rectangle up, so the pointer moves once more and comes back, as a hand would.
  moves.push('sleep', '0.2', 'mousemove', String(to.x - 2), String(to.y - 2), 'sleep', '0.2', 'mousemove', String(to.x), String(to.y));
  xdotool(x.display, ['mousemove', String(from.x), String(from.y), 'sleep', '0.05', 'mousedown', '1', 'sleep', '0.05', ...moves]);
}

// Waits until the readout shows `text` (the page takes the pointer's movements one by one).
async function waitForReadout(app, text) {
  const read = () => inOverlayPage(app, (d) => d.executeScript("const r = document.querySelector('.selection-readout'); return r && r.textContent"));
  let last;
  await waitFor(async () => (last = await read()) === text, { what: `the readout ${text}` }).catch((error) => {
    throw new Error(`${error.message}; it read ${JSON.stringify(last)}`);
  });
}

// The client area of a known window inside the screenshot of its frame.
function frameExtents(x, id) {
  const out = xprop(x.display, ['-id', String(id), '_NET_FRAME_EXTENTS']) ?? '';
  const numbers = out.match(/= (\d+), (\d+), (\d+), (\d+)/);
  return numbers ? numbers.slice(1).map(Number) : [0, 0, 0, 0];
}

async function openOverlay(x, app, { afterLastName = true } = {}) {
  if (afterLastName) await sleep(1100); // names have a resolution of one second
  await pressShortcut(x);
  const overlay = await overlayShown(x);
  await overlayPageReady(app);
  // The page has been told the layout: its hint is up on both monitors.
  await waitFor(() => inOverlayPage(app, (d) => d.executeScript("return document.querySelectorAll('.overlay-hint').length === 2")), {
    what: 'the hint on both monitors',
  });
  return overlay;
}

async function dragAndCompare(x, app, pattern, known, from, to) {
  const before = new Set(screenshots(app.folders));
  await openOverlay(x, app);
  drag(x, from, to);
  const file = await newScreenshot(app, before);
  await overlayHidden(x);
  const area = { x: Math.min(from.x, to.x) - known.x, y: Math.min(from.y, to.y) - known.y, width: Math.abs(to.x - from.x), height: Math.abs(to.y - from.y) };
  assert.deepEqual(pngSize(file), { width: area.width, height: area.height });
  assert.equal(differingBytes(file, pattern, area), 0, 'the PNG differs from the window under the rectangle');
  return file;
}

for (const compositor of [false, true]) {
  describe(`two monitors side by side, ${compositor ? 'with' : 'without'} a compositing manager`, () => {
    let x;
    let app;
    let pattern;
    let right; // a known window on the second monitor
    let across; // one that straddles the two monitors
    const appId = `io.notewick.Notewick.Test${process.pid}m${compositor ? 1 : 0}`;

    before(async () => {
      x = await startXvfb({ width: 2560, height: 800 });
      splitIntoTwoMonitors(x);
      await x.startWindowManager();
      if (compositor) await x.startCompositor();
      pattern = makePattern(tempDir());
      right = await showKnownWindow(x, pattern, '+1700+150');
      across = await showKnownWindow(x, pattern, '+1100+470', 'known-across');
      app = await launchApp({ x, env: { NOTEWICK_TEST_APP_ID: appId } });
    });

    after(async () => {
      right?.viewer.kill();
      across?.viewer.kill();
      await app?.quit();
      await x?.stop();
    });

    // First of the suite: the overlay's page is still loading then, and misses the layout's event.
    test('a shortcut pressed as the app starts shows the hint on both monitors', async () => {
      await openOverlay(x, app, { afterLastName: false });
      await pressShortcut(x);
      await overlayHidden(x);
    });

    test('the overlay covers both monitors', async () => {
      const overlay = await openOverlay(x, app);
      assert.deepEqual([overlay.x, overlay.y, overlay.width, overlay.height], [0, 0, 2560, 800]);
      await pressShortcut(x);
      await overlayHidden(x);
    });

    test('a drag on the second monitor gives the pixels under it', async () => {
      await dragAndCompare(x, app, pattern, right, { x: right.x + 20, y: right.y + 30 }, { x: right.x + 380, y: right.y + 260 });
    });

    test('a drag across both monitors gives one picture of both halves', async () => {
      assert.ok(across.x < 1280 && across.x + across.width > 1280, 'the window straddles the monitors');
      await dragAndCompare(x, app, pattern, across, { x: across.x + 370, y: across.y + 290 }, { x: across.x + 10, y: across.y + 5 });
    });

    test('the readout shows the size as the rectangle is dragged, and the PNG has that size', async () => {
      const before = new Set(screenshots(app.folders));
      await openOverlay(x, app);
      const from = { x: right.x + 40, y: right.y + 40 };
      const to = { x: right.x + 253, y: right.y + 171 };
      pressAndDrag(x, from, to);
      try {
        await waitForReadout(app, '213 × 131');
        if (NOTE_GRAB && !compositor) execFileSync('import', ['-window', 'root', NOTE_GRAB], { env: { ...process.env, DISPLAY: x.display } });
      } finally {
        xdotool(x.display, ['mouseup', '1']);
      }
      const file = await newScreenshot(app, before);
      await overlayHidden(x);
      assert.deepEqual(pngSize(file), { width: 213, height: 131 });
    });

    test('a click on a window captures that window, frame included', async () => {
      const before = new Set(screenshots(app.folders));
      await openOverlay(x, app);
      xdotool(x.display, ['mousemove', String(right.x + 200), String(right.y + 150), 'sleep', '0.2']);
      await waitFor(() => inOverlayPage(app, (d) => d.executeScript("return !!document.querySelector('.window-highlight')")), {
        what: 'the window highlighted',
      });
      xdotool(x.display, ['click', '1']);
      const file = await newScreenshot(app, before);
      await overlayHidden(x);
      const [left, rightEdge, top, bottom] = frameExtents(x, right.id);
      assert.ok(left + rightEdge + top + bottom > 0, 'the window manager draws a frame');
      assert.deepEqual(pngSize(file), { width: right.width + left + rightEdge, height: right.height + top + bottom });
      // The client area sits inside the frame at the frame's extents.
      const inner = `${fs.mkdtempSync('/tmp/notewick-frame-')}/inner.png`;
      execFileSync('convert', [file, '-crop', `${right.width}x${right.height}+${left}+${top}`, '+repage', inner]);
      assert.equal(differingBytes(inner, pattern, { x: 0, y: 0, width: right.width, height: right.height }), 0);
    });

    test('a held selection moves with the arrow keys, and the last region is captured again without the overlay', async () => {
      assert.deepEqual(await invoke(app.driver, 'set_adjust_before_capturing', { enabled: true }), { ok: true, value: null });
      try {
        let before = new Set(screenshots(app.folders));
        await openOverlay(x, app);
        const from = { x: right.x + 50, y: right.y + 60 };
        const to = { x: right.x + 250, y: right.y + 160 };
        drag(x, from, to);
        await waitFor(() => inOverlayPage(app, (d) => d.executeScript("return document.querySelectorAll('.selection-handle').length === 8")), {
          what: 'the selection held with its handles',
        });
        await sleep(500);
        assert.equal(screenshots(app.folders).length, before.size, 'nothing is captured while the selection is held');
        await inOverlayPage(app, (d) =>
          d.actions().sendKeys(Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT).keyDown(Key.SHIFT).sendKeys(Key.ARROW_DOWN).keyUp(Key.SHIFT).sendKeys(Key.ENTER).perform(),
        );
        const file = await newScreenshot(app, before);
        await overlayHidden(x);
        const moved = { x: from.x + 3 - right.x, y: from.y + 10 - right.y, width: 200, height: 100 };
        assert.deepEqual(pngSize(file), { width: 200, height: 100 });
        assert.equal(differingBytes(file, pattern, moved), 0, 'the region moved by 3 and 10 pixels');

        before = new Set(screenshots(app.folders));
        await recordEvents(app.driver);
        await sleep(1100);
        const again = spawn(BINARY, ['--capture-last'], {
          env: { ...process.env, ...x.env, NOTEWICK_TEST_APP_ID: appId, XDG_DATA_HOME: app.folders.dataHome, XDG_CONFIG_HOME: app.folders.configHome },
          stdio: 'ignore',
        });
        // From another process the main window asks first; its Capture button captures.
        await waitFor(() => js(app.driver, "return !!document.querySelector('.capture-asked')"), {
          what: 'the question in the main window',
        });
        await js(
          app.driver,
          "[...document.querySelectorAll('.capture-asked button')].find((b) => b.textContent === 'Capture').click(); return true",
        );
        const lastAgain = await newScreenshot(app, before);
        await waitFor(() => again.exitCode !== null, { what: 'the second launch to hand over and end' });
        assert.equal(again.exitCode, 0);
        assert.ok(!windowsOf(x).overlay?.mapped, 'no overlay was shown');
        assert.equal(differingBytes(lastAgain, pattern, moved), 0, 'the last region again');
        // Announced like a capture from the overlay: the listing the page asks for on hearing of
        // the file holds it, whenever the folder monitor reports it.
        await waitFor(async () => (await eventsSeen(app.driver)).some((e) => e.event === 'on_screenshot' && e.payload === lastAgain), {
          what: 'on_screenshot for the last region again',
        });
        assert.equal((await invoke(app.driver, 'get_screenshot_files')).value[0], lastAgain, 'listed newest');

        // With the overlay open, the last region is shown there held, and Enter captures it.
        await invoke(app.driver, 'set_adjust_before_capturing', { enabled: false });
        before = new Set(screenshots(app.folders));
        await openOverlay(x, app);
        const whileOpen = spawn(BINARY, ['--capture-last'], {
          env: { ...process.env, ...x.env, NOTEWICK_TEST_APP_ID: appId, XDG_DATA_HOME: app.folders.dataHome, XDG_CONFIG_HOME: app.folders.configHome },
          stdio: 'ignore',
        });
        await waitFor(() => whileOpen.exitCode !== null, { what: 'the third launch to hand over and end' });
        await waitFor(
          () => inOverlayPage(app, (d) => d.executeScript("return document.querySelectorAll('.selection-box-adjusting, .selection-handle').length === 9")),
          { what: 'the last region held in the open overlay' },
        );
        await waitForReadout(app, `${moved.width} × ${moved.height}`);
        await sleep(300);
        assert.equal(screenshots(app.folders).length, before.size, 'nothing is captured until the user says so');
        await inOverlayPage(app, (d) => d.actions().sendKeys(Key.ENTER).perform());
        const held = await newScreenshot(app, before);
        await overlayHidden(x);
        assert.equal(differingBytes(held, pattern, moved), 0, 'the held region captured');
      } finally {
        await invoke(app.driver, 'set_adjust_before_capturing', { enabled: false });
      }
    });

    test('started again on the same folders, it lists the captures with their cached thumbnails', async () => {
      app = await restartShowsCaptures(x, app, { NOTEWICK_TEST_APP_ID: appId });
    });
  });
}

describe('scale factor 2 (GDK_SCALE=2)', () => {
  let x;
  let app;
  let pattern;
  let known;

  before(async () => {
    x = await startXvfb({ width: 1280, height: 800 });
    await x.startWindowManager();
    pattern = makePattern(tempDir());
    known = await showKnownWindow(x, pattern, '+500+300');
    app = await launchApp({ x, env: { GDK_SCALE: '2' } });
  });

  after(async () => {
    known?.viewer.kill();
    await app?.quit();
    await x?.stop();
  });

  test('the rectangle, its readout and the PNG agree in device pixels', async () => {
    const before = new Set(screenshots(app.folders));
    await sleep(1100);
    await pressShortcut(x);
    // At scale 2 the main window is as large as the screen too: the overlay is the active one.
    await waitFor(() => {
      const info = windowInfo(x.display, Number(xdotool(x.display, ['getactivewindow'])));
      return info.mapped && info.width === x.width && info.height === x.height;
    }, { what: 'the overlay shown and focused' });
    await overlayPageReady(app);
    // Even device pixels: the page's points are half of them.
    const even = (n) => n + (n % 2);
    const from = { x: even(known.x + 20), y: even(known.y + 30) };
    const to = { x: from.x + 300, y: from.y + 220 };
    pressAndDrag(x, from, to);
    try {
      await waitForReadout(app, '300 × 220');
    } finally {
      xdotool(x.display, ['mouseup', '1']);
    }
    const file = await newScreenshot(app, before);
    assert.deepEqual(pngSize(file), { width: 300, height: 220 });
    assert.equal(differingBytes(file, pattern, { x: from.x - known.x, y: from.y - known.y, width: 300, height: 220 }), 0);
  });

  test('started again on the same folders, it lists the capture with its cached thumbnail', async () => {
    app = await restartShowsCaptures(x, app, { GDK_SCALE: '2' });
  });
});
