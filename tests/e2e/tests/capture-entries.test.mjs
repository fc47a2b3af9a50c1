// "Capture screen" without the overlay: `--capture=screen` takes the monitor under the pointer,
// on a desk of two monitors, and plain `--capture` still opens the overlay.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { makePattern, newScreenshot, overlayHidden, overlayShown, pngSize, rawRgb, screenshots, showKnownWindow, windowsOf, pressEscapeInOverlay } from '../capture-support.mjs';
import { By, Key } from 'selenium-webdriver';
import { BINARY, keepPicture, launchApp, sleep, startXvfb, tempDir, waitFor, xdotool } from '../harness.mjs';

async function grabPage(driver, name) {
  keepPicture(name, Buffer.from(await driver.takeScreenshot(), 'base64'));
}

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
    // A service on this machine: the start goes past the settings to the empty results panel.
    app = await launchApp({ x, env: { NOTEWICK_TEST_APP_ID: appId, OPENAI_BASE_URL: 'http://127.0.0.1:9/v1' } });
  });

  after(async () => {
    known?.viewer.kill();
    await app?.quit();
    await x?.stop();
  });

  test("the empty panel's Capture screen and Capture with delay take the pointer's monitor, the delayed one only after its seconds", async () => {
    const { driver } = app;
    const button = (label) => driver.findElement(By.xpath(`//div[@aria-label='Capture']//button[normalize-space()='${label}']`));
    await waitFor(async () => (await driver.findElements(By.css('.capture-entries'))).length > 0, { what: 'the capture entries' });
    await grabPage(driver, 'capture-entries.png');
    xdotool(x.display, ['mousemove', '1900', '400']);
    for (const [label, delayMs] of [
      ['Capture screen', 0],
      ['Capture with delay: 3 s', 3000],
    ]) {
      await sleep(1100);
      const before = new Set(screenshots(app.folders));
      const clicked = Date.now();
      await button(label).click();
      const file = await newScreenshot(app, before);
      const waited = Date.now() - clicked;
      assert.ok(waited >= delayMs, `${label}: captured after ${waited} ms`);
      assert.deepEqual(pngSize(file), { width: 1280, height: 800 });
      assert.equal(Buffer.compare(rawRgb(file, { x: known.x - 1280, y: known.y, width: 400, height: 300 }), rawRgb(pattern)), 0, label);
      // The capture opens on itself; put away (Escape), the panel is empty again.
      await waitFor(async () => (await driver.findElements(By.css('.capture-entries'))).length === 0, { what: 'the capture in view' });
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(async () => (await driver.findElements(By.css('.capture-entries'))).length > 0, { what: 'the empty panel again' });
    }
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
