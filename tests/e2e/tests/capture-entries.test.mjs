// "Capture screen" without the overlay: `--capture=screen` takes the monitor under the pointer,
// on a desk of two monitors, and plain `--capture` still opens the overlay.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { makePattern, newScreenshot, overlayHidden, overlayShown, pngSize, rawRgb, screenshots, showKnownWindow, windowsOf, pressEscapeInOverlay } from '../capture-support.mjs';
import { BINARY, launchApp, sleep, startXvfb, tempDir, xdotool } from '../harness.mjs';

function splitIntoTwoMonitors(x) {
  const env = { ...process.env, DISPLAY: x.display };
  const half = x.width / 2;
  execFileSync('xrandr', ['--setmonitor', 'LEFT', `${half}/338x${x.height}/211+0+0`, 'screen'], { env });
  execFileSync('xrandr', ['--setmonitor', 'RIGHT', `${half}/338x${x.height}/211+${half}+0`, 'none'], { env });
}

describe('capture screen from the command line', () => {
  let x;
  let app;
  let pattern;
  let known;
  const appId = `io.notewick.Notewick.Test${process.pid}cs`;
  const run = (args) => {
    const child = spawn(BINARY, args, {
      env: { ...process.env, ...x.env, NOTEWICK_TEST_APP_ID: appId, XDG_DATA_HOME: app.folders.dataHome, XDG_CONFIG_HOME: app.folders.configHome },
      stdio: 'ignore',
    });
    return new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  };

  before(async () => {
    x = await startXvfb({ width: 2560, height: 800 });
    splitIntoTwoMonitors(x);
    await x.startWindowManager();
    pattern = makePattern(tempDir());
    known = await showKnownWindow(x, pattern, '+1700+150');
    app = await launchApp({ x, env: { NOTEWICK_TEST_APP_ID: appId } });
  });

  after(async () => {
    known?.viewer.kill();
    await app?.quit();
    await x?.stop();
  });

  test('--capture=screen takes the whole monitor under the pointer, with the window on it in place', async () => {
    for (const [pointer, monitorLeft] of [
      [{ x: 1900, y: 400 }, 1280],
      [{ x: 200, y: 100 }, 0],
    ]) {
      await sleep(1100); // names have a resolution of one second
      xdotool(x.display, ['mousemove', String(pointer.x), String(pointer.y)]);
      const before = new Set(screenshots(app.folders));
      assert.equal(await run(['--capture=screen']), 0);
      const file = await newScreenshot(app, before);
      assert.deepEqual(pngSize(file), { width: 1280, height: 800 });
      const where = { x: known.x - monitorLeft, y: known.y, width: 400, height: 300 };
      const same = monitorLeft === 1280 && Buffer.compare(rawRgb(file, where), rawRgb(pattern)) === 0;
      assert.equal(same, monitorLeft === 1280, `the known window is on the capture of the monitor at ${monitorLeft} only there`);
      assert.ok(!windowsOf(x).overlay?.mapped, 'no overlay was shown');
    }
  });

  test('plain --capture still opens the overlay', async () => {
    assert.equal(await run(['--capture']), 0);
    await overlayShown(x);
    await pressEscapeInOverlay(app);
    await overlayHidden(x);
  });
});
