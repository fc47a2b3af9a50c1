// What other programs of the user may ask of the running instance over the session bus: the
// actions GApplication exports, a later launch's command line, and GTK's profiler object.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BINARY, appFolders, js, launchApp, sleep, startXvfb, waitFor } from '../harness.mjs';

const appId = `io.notewick.Notewick.TestBus${process.pid}`;
const objectPath = `/${appId.replaceAll('.', '/')}`;
const REGION = { left: 10, top: 20, width: 120, height: 80 };

function gdbusCall(args) {
  return spawnSync('gdbus', ['call', '--session', '--dest', appId, ...args], { encoding: 'utf8', timeout: 10000 });
}

const askedText = (driver) =>
  js(driver, "const shown = document.querySelector('.capture-asked'); return shown ? shown.textContent : null");
const press = (driver, label) =>
  js(
    driver,
    `const button = [...document.querySelectorAll('.capture-asked button')].find((b) => b.textContent === ${JSON.stringify(label)});
     button.click();
     return true;`,
  );

describe('the session bus surface', () => {
  let x;
  let app;
  const folders = appFolders();
  const shots = () => (fs.existsSync(folders.screenshots) ? fs.readdirSync(folders.screenshots) : []);

  before(async () => {
    const settings = path.join(folders.configHome, 'io.notewick.Notewick', 'settings.json');
    fs.mkdirSync(path.dirname(settings), { recursive: true });
    fs.writeFileSync(settings, JSON.stringify({ lastCaptureRegion: REGION }));
    x = await startXvfb();
    await x.startWindowManager();
    app = await launchApp({ x, folders, env: { NOTEWICK_TEST_APP_ID: appId } });
  });

  after(async () => {
    await app?.quit();
    await x?.stop();
  });

  const ways = {
    'org.gtk.Actions.Activate': () =>
      gdbusCall(['--object-path', objectPath, '--method', 'org.gtk.Actions.Activate', 'capture-last', '[]', '{}']),
    'org.freedesktop.Application.ActivateAction': () =>
      gdbusCall(['--object-path', objectPath, '--method', 'org.freedesktop.Application.ActivateAction', 'capture-last', '[]', '{}']),
    'a command line with --capture-last': () =>
      spawnSync(BINARY, ['--capture-last'], {
        env: { ...process.env, ...x.env, NOTEWICK_TEST_APP_ID: appId, XDG_DATA_HOME: folders.dataHome, XDG_CONFIG_HOME: folders.configHome },
        encoding: 'utf8',
        timeout: 30000,
      }),
  };

  for (const [way, ask] of Object.entries(ways)) {
    test(`capture-last asked by ${way} captures nothing until the user presses Capture in the main window`, async () => {
      const before = shots().length;
      const asked = ask();
      assert.equal(asked.status, 0, asked.stderr);
      const text = await waitFor(() => askedText(app.driver), { what: 'the question in the main window' });
      assert.match(text, /Another program asked to capture the last region again/);
      assert.match(text, /10, 20, 120 × 80 pixels/);
      await sleep(1500);
      assert.equal(shots().length, before, 'a screenshot was written without the user');
      await press(app.driver, 'Cancel');
      await waitFor(async () => (await askedText(app.driver)) === null, { what: 'the question gone' });
      await sleep(500);
      assert.equal(shots().length, before, 'Cancel captured');
    });
  }

  test('Capture in the main window captures the region', async () => {
    const before = shots().length;
    assert.equal(ways['org.gtk.Actions.Activate']().status, 0);
    await waitFor(() => askedText(app.driver), { what: 'the question in the main window' });
    await press(app.driver, 'Capture');
    await waitFor(() => shots().length === before + 1, { timeout: 15000, what: 'the screenshot after Capture' });
    await waitFor(async () => (await askedText(app.driver)) === null, { what: 'the question gone' });
  });

  test('editing and quitting from another process are refused; the app keeps running', async () => {
    for (const action of ['select-all', 'cut', 'paste', 'undo', 'quit', 'close-window']) {
      const call = gdbusCall(['--object-path', objectPath, '--method', 'org.gtk.Actions.Activate', action, '[]', '{}']);
      assert.equal(call.status, 0, call.stderr);
    }
    const viaFreedesktop = gdbusCall(['--object-path', objectPath, '--method', 'org.freedesktop.Application.ActivateAction', 'quit', '[]', '{}']);
    assert.equal(viaFreedesktop.status, 0, viaFreedesktop.stderr);
    await waitFor(() => app.logs.stderr.includes('refused the action "close-window"'), { what: 'the refusals logged' });
    await sleep(1000);
    assert.equal(await js(app.driver, 'return 1 + 1'), 2, 'the main page still answers');
    for (const action of ['select-all', 'cut', 'paste', 'undo', 'quit']) {
      assert.ok(app.logs.stderr.includes(`refused the action "${action}"`), action);
    }
  });

  test('the profiler object answers as no object at all', () => {
    const call = gdbusCall(['--object-path', '/org/gtk/Profiler', '--method', 'org.freedesktop.DBus.Introspectable.Introspect']);
    assert.notEqual(call.status, 0, call.stdout);
    assert.match(call.stderr, /UnknownObject/);
    const start = gdbusCall(['--object-path', '/org/gtk/Profiler', '--method', 'org.gtk.Profiler.Stop']);
    assert.match(start.stderr, /UnknownObject/);
  });
});
