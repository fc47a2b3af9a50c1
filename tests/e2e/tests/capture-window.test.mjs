// "Capture window" by every way there is to ask for it (the status icon's menu through a
// status-notifier host on the bus, the File menu, the empty panel, `--capture=window`), the
// overlay dimmed from its first frame with the size of the window under the pointer, the
// magnifier's pixels, and captures made with the keyboard alone; on two RandR monitors, with and
// without a compositing manager.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { after, afterEach, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  inOverlayPage,
  makePattern,
  newScreenshot,
  overlayHidden,
  overlayPageReady,
  overlayShown,
  pngSize,
  pressEscapeInOverlay,
  pressShortcut,
  rawRgb,
  restartShowsCaptures,
  screenshots,
  showKnownWindow,
  windowsOf,
} from '../capture-support.mjs';
import { BINARY, KEEP_PICTURES, sleep, startXvfb, launchApp, tempDir, waitFor, xdotool, xprop } from '../harness.mjs';

const HERE = path.dirname(new URL(import.meta.url).pathname);
const WINDOW_HINT = 'Click a window to capture it, Esc to cancel';

function splitIntoTwoMonitors(x) {
  const env = { ...process.env, DISPLAY: x.display };
  const half = x.width / 2;
  execFileSync('xrandr', ['--setmonitor', 'LEFT', `${half}/338x${x.height}/211+0+0`, 'screen'], { env });
  execFileSync('xrandr', ['--setmonitor', 'RIGHT', `${half}/338x${x.height}/211+${half}+0`, 'none'], { env });
}

// The frame of a known window (decorations included) from its content's place and _NET_FRAME_EXTENTS.
function frameOf(x, known) {
  const out = xprop(x.display, ['-id', String(known.id), '_NET_FRAME_EXTENTS']) ?? '';
  const [left, right, top, bottom] = (out.match(/= (\d+), (\d+), (\d+), (\d+)/)?.slice(1) ?? [0, 0, 0, 0]).map(Number);
  return { x: known.x - left, y: known.y - top, width: known.width + left + right, height: known.height + top + bottom, left, top };
}

function grabScreen(x, file) {
  execFileSync('import', ['-window', 'root', file], { env: { ...process.env, ...x.env }, timeout: 15000 });
  return file;
}

const pixelOf = (file, px, py) => [...rawRgb(file, { x: px, y: py, width: 1, height: 1 })];

// A panel's status-notifier watcher and host (status-notifier-host.py), asked one line at a time.
async function startStatusHost() {
  const child = spawn('/usr/bin/python3', [path.join(HERE, '..', 'status-notifier-host.py')], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(JSON.parse(line)));
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const ready = await next();
  assert.deepEqual(ready, { ready: true });
  return {
    ask(command) {
      const answer = next();
      child.stdin.write(`${command}\n`);
      return answer;
    },
    stop() {
      child.stdin.end();
      return new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)));
    },
  };
}

// The overlay is up for a window: its page has the layout and says so.
async function overlayForWindow(x, app) {
  await overlayShown(x);
  await overlayPageReady(app);
  await waitFor(
    () => inOverlayPage(app, (d) => d.executeScript("return [...document.querySelectorAll('.overlay-hint')].map((h) => h.textContent)")).then((t) => t[0] === WINDOW_HINT),
    { what: 'the overlay opened for a window' },
  );
}

const readText = (app, id) =>
  inOverlayPage(app, (d) => d.executeScript(`const e = document.querySelector('[data-testid="${id}"]'); return e && e.textContent`));

async function waitForText(app, id, text) {
  let last;
  await waitFor(async () => (last = await readText(app, id)) === text, { what: `${id} ${text}` }).catch((error) => {
    throw new Error(`${error.message}; it read ${JSON.stringify(last)}`);
  });
}

for (const compositor of [false, true]) {
  describe(`capture window, the magnifier and the keys, ${compositor ? 'with' : 'without'} a compositing manager`, () => {
    let x;
    let app;
    let host;
    let pattern;
    let right; // a known window on the second monitor
    let left; // one on the first, seen dimmed
    const appId = `io.notewick.Notewick.Test${process.pid}w${compositor ? 1 : 0}`;
    const run = (args) =>
      new Promise((resolve) => {
        const child = spawn(BINARY, args, {
          env: { ...process.env, ...x.env, NOTEWICK_TEST_APP_ID: appId, XDG_DATA_HOME: app.folders.dataHome, XDG_CONFIG_HOME: app.folders.configHome },
          stdio: 'ignore',
        });
        child.on('exit', resolve);
      });

    before(async () => {
      x = await startXvfb({ width: 2560, height: 800 });
      splitIntoTwoMonitors(x);
      await x.startWindowManager();
      if (compositor) await x.startCompositor();
      pattern = makePattern(tempDir());
      right = await showKnownWindow(x, pattern, '+1700+150');
      left = await showKnownWindow(x, pattern, '+200+300', 'known-left');
      if (!compositor) host = await startStatusHost();
      // A service on this machine: the start goes past the settings to the empty panel.
      app = await launchApp({ x, env: { NOTEWICK_TEST_APP_ID: appId, OPENAI_BASE_URL: 'http://127.0.0.1:9/v1' } });
    });

    afterEach(async () => {
      if (windowsOf(x).overlay?.mapped) await pressEscapeInOverlay(app).catch(() => undefined);
    });

    after(async () => {
      right?.viewer.kill();
      left?.viewer.kill();
      await app?.quit();
      // No host may outlive the suite: the next tests count on there being none on the bus.
      await host?.stop();
      await x?.stop();
    });

    // Clicks the known window on the right monitor in an overlay opened for a window and checks
    // the PNG: the window's frame, with the picture in place inside it.
    async function clickTheWindowAndCompare(before) {
      await overlayForWindow(x, app);
      const frame = frameOf(x, right);
      xdotool(x.display, ['mousemove', String(right.x + 50), String(right.y + 60)]);
      await waitForText(app, 'window-size', `${frame.width} × ${frame.height}`);
      xdotool(x.display, ['click', '1']);
      const file = await newScreenshot(app, before);
      await overlayHidden(x);
      assert.deepEqual(pngSize(file), { width: frame.width, height: frame.height });
      const content = rawRgb(file, { x: frame.left, y: frame.top, width: right.width, height: right.height });
      assert.equal(Buffer.compare(content, rawRgb(pattern)), 0, 'the window\'s content in the PNG is the picture');
      return file;
    }

    if (!compositor) {
      test('the status icon\'s menu holds the capture entries; every way to "Capture window" takes the window clicked', async () => {
        await waitFor(async () => (await host.ask('items')).length === 1, { what: 'the status icon registered' });
        const labels = (await host.ask('menu')).map((entry) => entry.label);
        assert.deepEqual(labels, ['Open', 'Capture region', 'Capture window', 'Capture screen', 'Capture with delay: 3 s', 'Capture with delay: 5 s', 'Quit']);
        const { driver } = app;
        const panelButton = () => driver.findElement(By.xpath("//div[@aria-label='Capture']//button[normalize-space()='Capture window']"));
        await waitFor(async () => (await driver.findElements(By.css('.capture-entries'))).length > 0, { what: 'the capture entries' });
        const ways = [
          ['the status icon', async () => assert.ok((await host.ask('click Capture window')).clicked > 0)],
          ['--capture=window', async () => assert.equal(await run(['--capture=window']), 0)],
          [
            'the File menu',
            async () => {
              // F10 opens the menu bar's first menu; File is the next, Capture window its second item.
              xdotool(x.display, ['key', '--delay', '150', 'F10', 'Right', 'Down', 'Down', 'Return']);
            },
          ],
          ['the empty panel', () => panelButton().click()],
        ];
        for (const [way, ask] of ways) {
          await sleep(1100); // names have a resolution of one second
          const before = new Set(screenshots(app.folders));
          await ask();
          await clickTheWindowAndCompare(before).catch((error) => {
            error.message = `${way}: ${error.message}`;
            throw error;
          });
          // The capture opens on itself; put away, the panel is empty again for the next way.
          await waitFor(async () => (await driver.findElements(By.css('.capture-entries'))).length === 0, { what: 'the capture in view' });
          await driver.actions().sendKeys('\uE00C').perform();
          await waitFor(async () => (await driver.findElements(By.css('.capture-entries'))).length > 0, { what: 'the empty panel again' });
        }
      });

      test('the status icon\'s Capture screen takes the monitor under the pointer without the overlay', async () => {
        await sleep(1100);
        xdotool(x.display, ['mousemove', '1900', '400']);
        const before = new Set(screenshots(app.folders));
        assert.ok((await host.ask('click Capture screen')).clicked > 0);
        const file = await newScreenshot(app, before);
        assert.deepEqual(pngSize(file), { width: 1280, height: 800 });
        assert.equal(Buffer.compare(rawRgb(file, { x: right.x - 1280, y: right.y, width: 400, height: 300 }), rawRgb(pattern)), 0);
      });
    }

    test('the screen is dimmed before any press, the window under the pointer shows bright with its size', async () => {
      xdotool(x.display, ['mousemove', '1000', '700']);
      await sleep(300);
      await pressShortcut(x);
      await overlayShown(x);
      await overlayPageReady(app);
      await waitFor(() => inOverlayPage(app, (d) => d.executeScript("return document.querySelectorAll('.overlay-hint').length === 2")), { what: 'the hint' });
      // Before any press nothing is bright: both windows are dimmed (a dark blue at 40 %). A
      // compositing manager shows the page's frame a little later than the page has it.
      const dimmed = (file) =>
        [left, right].every((known) => {
          const got = pixelOf(file, known.x + 100, known.y + 80); // inside the green rectangle
          const was = pixelOf(pattern, 100, 80);
          return got.every((value, i) => Math.abs(value - Math.round(was[i] * 0.6 + (i === 2 ? 24 : 0) * 0.4)) <= 2);
        });
      let unlit;
      await waitFor(() => dimmed((unlit = grabScreen(x, path.join(tempDir(), 'dimmed.png')))), { what: 'the screen dimmed' }).catch((error) => {
        throw new Error(`${error.message}: at the green rectangle ${pixelOf(unlit, left.x + 100, left.y + 80)} and ${pixelOf(unlit, right.x + 100, right.y + 80)}`);
      });
      const frame = frameOf(x, right);
      xdotool(x.display, ['mousemove', String(right.x + 50), String(right.y + 60)]);
      await waitForText(app, 'window-size', `${frame.width} × ${frame.height}`);
      const bright = (file) => Buffer.compare(rawRgb(file, { x: right.x, y: right.y, width: 400, height: 300 }), rawRgb(pattern)) === 0;
      let lit;
      await waitFor(() => bright((lit = grabScreen(x, path.join(tempDir(), 'hover.png')))), { what: 'the hovered window shown as it is' });
      assert.notDeepEqual(pixelOf(lit, left.x + 100, left.y + 80), pixelOf(pattern, 100, 80), 'the other window stays dimmed');
      if (!compositor && KEEP_PICTURES) execFileSync('convert', [lit, '-crop', '1280x800+1280+0', '+repage', path.join(KEEP_PICTURES, 'overlay-window-size.png')]);
      await pressEscapeInOverlay(app);
      await overlayHidden(x);
    });

    test('the magnifier shows the pixels under the dragged corner and their position', async () => {
      await sleep(1100);
      await pressShortcut(x);
      await overlayShown(x);
      await overlayPageReady(app);
      const from = { x: right.x + 20, y: right.y + 20 };
      const to = { x: right.x + 161, y: right.y + 131 }; // by the green rectangle's corner: the pattern changes there
      const moves = [];
      for (let i = 1; i <= 6; i++) {
        moves.push('mousemove', String(Math.round(from.x + ((to.x - from.x) * i) / 6)), String(Math.round(from.y + ((to.y - from.y) * i) / 6)), 'sleep', '0.03');
      }
      moves.push('sleep', '0.2', 'mousemove', String(to.x - 2), String(to.y - 2), 'sleep', '0.2', 'mousemove', String(to.x), String(to.y));
      xdotool(x.display, ['mousemove', String(from.x), String(from.y), 'sleep', '0.05', 'mousedown', '1', 'sleep', '0.05', ...moves]);
      await waitForText(app, 'magnifier-position', `${to.x}, ${to.y}`);
      // The canvas's pixels, one per 8 x 8 square, against the picture around the same place.
      const drawn = await inOverlayPage(app, (d) =>
        d.executeScript(`
          const canvas = document.querySelector('[data-testid="magnifier-pixels"]');
          const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          const out = [];
          for (let row = 0; row < 15; row++) for (let col = 0; col < 15; col++) {
            const i = ((row * 8 + 4) * canvas.width + col * 8 + 4) * 4;
            out.push(data[i], data[i + 1], data[i + 2]);
          }
          return out;`),
      );
      const expected = [...rawRgb(pattern, { x: to.x - right.x - 7, y: to.y - right.y - 7, width: 15, height: 15 })];
      assert.deepEqual(drawn, expected, 'the magnifier shows the screen as it was, not the dimming over it');
      if (!compositor && KEEP_PICTURES) {
        const file = grabScreen(x, path.join(tempDir(), 'magnifier-grab.png'));
        execFileSync('convert', [file, '-crop', '1280x800+1280+0', '+repage', path.join(KEEP_PICTURES, 'overlay-magnifier.png')]);
      }
      const before = new Set(screenshots(app.folders));
      xdotool(x.display, ['mouseup', '1']);
      const file = await newScreenshot(app, before);
      await overlayHidden(x);
      assert.deepEqual(pngSize(file), { width: to.x - from.x, height: to.y - from.y });
      assert.equal(Buffer.compare(rawRgb(file), rawRgb(pattern, { x: 20, y: 20, width: to.x - from.x, height: to.y - from.y })), 0, 'no magnifier in the capture');
    });

    test('keyboard only: Enter takes the monitor under the pointer; Space and the arrows select, Space held moves; Escape cancels at once', async () => {
      const keys = (...names) => xdotool(x.display, ['key', '--delay', '40', ...names]);
      const open = async () => {
        await sleep(1100);
        await pressShortcut(x);
        await overlayShown(x);
        await overlayPageReady(app);
        await waitFor(() => inOverlayPage(app, (d) => d.executeScript("return document.querySelectorAll('.overlay-hint').length === 2")), { what: 'the hint' });
      };
      // The pointer rests on the second monitor; nothing moves it from here on.
      xdotool(x.display, ['mousemove', String(right.x + 20), String(right.y + 20)]);

      await open();
      let before = new Set(screenshots(app.folders));
      keys('Return');
      let file = await newScreenshot(app, before);
      await overlayHidden(x);
      assert.deepEqual(pngSize(file), { width: 1280, height: 800 });
      assert.equal(Buffer.compare(rawRgb(file, { x: right.x - 1280, y: right.y, width: 400, height: 300 }), rawRgb(pattern)), 0, 'the monitor, undimmed');

      await open();
      before = new Set(screenshots(app.folders));
      // A corner at the pointer, the other 100 x 50 away, then moved 3 right and 2 down with Space held.
      keys('space', ...Array(10).fill('shift+Right'), ...Array(5).fill('shift+Down'));
      xdotool(x.display, ['keydown', 'space', 'sleep', '0.05', 'key', '--delay', '40', 'Right', 'Right', 'Right', 'Down', 'Down', 'sleep', '0.05', 'keyup', 'space']);
      await waitForText(app, 'selection-readout', '100 × 50');
      keys('Return');
      file = await newScreenshot(app, before);
      await overlayHidden(x);
      assert.deepEqual(pngSize(file), { width: 100, height: 50 });
      assert.equal(Buffer.compare(rawRgb(file), rawRgb(pattern, { x: 23, y: 22, width: 100, height: 50 })), 0, 'the keyboard\'s rectangle');

      await open();
      before = new Set(screenshots(app.folders));
      keys('space', 'shift+Right', 'shift+Down', 'Escape');
      await overlayHidden(x);
      await sleep(500);
      assert.deepEqual(screenshots(app.folders).filter((f) => !before.has(f)), [], 'nothing captured');
    });

    if (!compositor) {
      test('started again on the same folders, it lists the captures, and its status icon comes back', async () => {
        app = await restartShowsCaptures(x, app, { NOTEWICK_TEST_APP_ID: appId, OPENAI_BASE_URL: 'http://127.0.0.1:9/v1' });
        await waitFor(async () => (await host.ask('menu')).some((entry) => entry.label === 'Capture window'), { what: 'the status icon again' });
      });
    }
  });
}
