// Notewick as an application of the desktop: one instance per session and its command line,
// what closing the main window does, the background and login settings, and the .deb.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  appFolders,
  BINARY,
  BUILD,
  findWindows,
  invoke,
  launchApp,
  sleep,
  startXvfb,
  tempDir,
  waitFor,
  windowInfo,
  xdotool,
} from '../harness.mjs';

// The process that owns an application id on the session bus (the running instance), or null.
function instancePid(appId, env = process.env) {
  const result = spawnSync(
    'dbus-send',
    ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.GetConnectionUnixProcessID', `string:${appId}`],
    { env, encoding: 'utf8', timeout: 5000 },
  );
  const pid = result.stdout?.match(/uint32 (\d+)/);
  return pid ? Number(pid[1]) : null;
}

const processEnded = (appId, pid) =>
  waitFor(() => instancePid(appId) === null && !fs.existsSync(`/proc/${pid}`), { what: 'the process to end', timeout: 15000 });

function windowsOf(x) {
  const all = findWindows(x.display, '^Notewick$').map((id) => ({ id, ...windowInfo(x.display, id) }));
  return {
    overlay: all.find((w) => w.width === x.width && w.height === x.height && w.x === 0 && w.y === 0),
    // A mapped one first: an unmapped window of the same name (a process still ending, a hidden
    // helper window) must not hide the main window.
    main: all.find((w) => w.mapped && w.width > 100 && w.width < x.width) ?? all.find((w) => w.width > 100 && w.width < x.width),
  };
}

const overlayShown = (x) => waitFor(() => windowsOf(x).overlay?.mapped, { what: 'overlay shown' });
const mainShown = (x) => waitFor(() => windowsOf(x).main?.mapped && windowsOf(x).main, { what: 'main window shown' });

// Closes the main window as a user does from the keyboard (Ctrl+W asks it to close, like its close button).
function closeMain(x, id) {
  xdotool(x.display, ['windowactivate', '--sync', String(id)]);
  xdotool(x.display, ['key', 'ctrl+w']);
}

const iconified = (x, id) =>
  /_NET_WM_STATE_HIDDEN/.test(execFileSync('xprop', ['-id', String(id), '_NET_WM_STATE'], { env: x.env, encoding: 'utf8' }));

describe('command line', () => {
  test('--version and --help answer without a display or a running instance', () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    const version = spawnSync(BINARY, ['--version'], { env, encoding: 'utf8', timeout: 30000 });
    assert.equal(version.status, 0, version.stderr);
    assert.equal(version.stdout, 'Notewick 0.0.1\n');
    const help = spawnSync(BINARY, ['--help'], { env, encoding: 'utf8', timeout: 30000 });
    assert.equal(help.status, 0, help.stderr);
    assert.match(help.stdout, /--capture\s+Open the selection overlay/);
    const wrong = spawnSync(BINARY, ['--no-such-option'], { env, encoding: 'utf8', timeout: 30000 });
    assert.notEqual(wrong.status, 0);
    assert.match(wrong.stderr, /no-such-option/);
  });
});

describe('one instance per session', () => {
  let x;
  let app;
  const appId = `io.notewick.Notewick.E2e${process.pid}a`;

  before(async () => {
    x = await startXvfb();
    await x.startWindowManager();
    app = await launchApp({ x, env: { NOTEWICK_TEST_APP_ID: appId } });
  });

  after(async () => {
    await app?.quit();
    await x?.stop();
  });

  const launchAgain = (args) =>
    spawnSync(BINARY, args, {
      env: { ...process.env, ...x.env, NOTEWICK_TEST_APP_ID: appId, XDG_DATA_HOME: tempDir() },
      encoding: 'utf8',
      timeout: 30000,
    });

  test('a second launch raises the first one and ends with status 0', async () => {
    const main = await mainShown(x);
    const first = instancePid(appId);
    assert.ok(first, 'the first instance owns its name on the session bus');
    xdotool(x.display, ['windowminimize', '--sync', String(main.id)]);
    await waitFor(() => iconified(x, main.id), { what: 'main window minimised' });

    const second = launchAgain([]);
    assert.equal(second.status, 0, second.stderr);
    await waitFor(() => !iconified(x, main.id) && windowInfo(x.display, main.id).mapped, { what: 'main window raised' });
    assert.equal(instancePid(appId), first, 'the first instance still runs');
    assert.equal(findWindows(x.display, '^Notewick$').filter((id) => windowInfo(x.display, id).mapped).length, 1);
  });

  test('--capture opens the overlay of the running instance', async () => {
    const capture = launchAgain(['--capture']);
    assert.equal(capture.status, 0, capture.stderr);
    const overlay = await overlayShown(x);
    assert.ok(overlay);
    // Pressing the same desktop shortcut again closes it, as the global shortcut does.
    assert.equal(launchAgain(['--capture']).status, 0);
    await mainShown(x);
    assert.ok(!windowsOf(x).overlay?.mapped);
  });

  test('the shortcut as the desktop names it', async () => {
    assert.deepEqual(await invoke(app.driver, 'get_shortcut_binding'), { ok: true, value: { state: 'bound', keys: 'Super+Ctrl+A' } });
    assert.deepEqual(await invoke(app.driver, 'get_screenshot_shortcut'), { ok: true, value: 'Command+Control+A' });
  });
});

describe('closing the main window', () => {
  let x;

  before(async () => {
    x = await startXvfb();
    await x.startWindowManager();
  });

  after(async () => {
    await x?.stop();
  });

  test('ends the process, and the next start gets the shortcut', async () => {
    const appId = `io.notewick.Notewick.E2e${process.pid}b`;
    const first = await launchApp({ x, env: { NOTEWICK_TEST_APP_ID: appId } });
    try {
      const main = await mainShown(x);
      const pid = instancePid(appId);
      assert.ok(pid);
      closeMain(x, main.id);
      await processEnded(appId, pid);
    } finally {
      await first.quit();
    }
    const next = await launchApp({ x, env: { NOTEWICK_TEST_APP_ID: appId } });
    try {
      await mainShown(x);
      await sleep(500);
      assert.doesNotMatch(next.logs.stderr, /Unable to register shortcut/);
      xdotool(x.display, ['key', 'super+ctrl+a']);
      await overlayShown(x);
    } finally {
      await next.quit();
    }
  });

  // The overlay's window is made, hidden, a moment after start: it must not take the keys and
  // menu items meant for the window the user is in.
  test('Ctrl+W closes the main window after the hidden overlay was made', async () => {
    const appId = `io.notewick.Notewick.E2e${process.pid}e`;
    const app = await launchApp({ x, env: { NOTEWICK_TEST_APP_ID: appId } });
    try {
      const main = await mainShown(x);
      const pid = instancePid(appId);
      await waitFor(async () => (await app.driver.getAllWindowHandles()).length === 2, { what: 'the hidden overlay made' });
      await waitFor(() => Number(xdotool(x.display, ['getwindowfocus'])) === main.id, { what: 'the main window focused' });
      xdotool(x.display, ['key', 'ctrl+w']);
      await processEnded(appId, pid);
    } finally {
      await app.quit();
    }
  });

  test('with "Keep running in the background" keeps the process and the shortcut', async () => {
    const appId = `io.notewick.Notewick.E2e${process.pid}c`;
    const folders = appFolders();
    const app = await launchApp({ x, folders, env: { NOTEWICK_TEST_APP_ID: appId } });
    try {
      assert.deepEqual(await invoke(app.driver, 'get_desktop_settings'), {
        ok: true,
        value: {
          keepRunningInBackground: false,
          startAtLogin: false,
          adjustBeforeCapturing: false,
          loadRemoteInPreview: false,
          sendScreenshotText: true,
        },
      });
      assert.deepEqual(await invoke(app.driver, 'set_keep_running_in_background', { enabled: true }), { ok: true, value: null });
      const stored = JSON.parse(fs.readFileSync(path.join(folders.configHome, 'io.notewick.Notewick', 'settings.json'), 'utf8'));
      assert.equal(stored.keepRunningInBackground, true);
      assert.deepEqual(await invoke(app.driver, 'set_keep_running_in_background', { enabled: 'yes' }), {
        ok: false,
        value: 'invalid args `enabled` for command `set_keep_running_in_background`: expected a boolean',
      });

      const main = await mainShown(x);
      const pid = instancePid(appId);
      closeMain(x, main.id);
      // No status-notifier host runs here, so the window is minimised rather than hidden.
      await waitFor(() => iconified(x, main.id), { what: 'main window minimised' });
      await sleep(500);
      assert.equal(instancePid(appId), pid);
      xdotool(x.display, ['key', 'super+ctrl+a']);
      await overlayShown(x);
    } finally {
      await app.quit();
    }
  });

  test('"Start at login" writes and removes the autostart entry', async () => {
    const appId = `io.notewick.Notewick.E2e${process.pid}d`;
    const folders = appFolders();
    const app = await launchApp({ x, folders, env: { NOTEWICK_TEST_APP_ID: appId } });
    const entry = path.join(folders.configHome, 'autostart', 'io.notewick.Notewick.desktop');
    try {
      assert.deepEqual(await invoke(app.driver, 'set_start_at_login', { enabled: true }), { ok: true, value: null });
      assert.match(fs.readFileSync(entry, 'utf8'), /^Exec=".*notewick-test"$/m);
      assert.equal((await invoke(app.driver, 'get_desktop_settings')).value.startAtLogin, true);
      assert.deepEqual(await invoke(app.driver, 'set_start_at_login', { enabled: false }), { ok: true, value: null });
      assert.equal(fs.existsSync(entry), false);
    } finally {
      await app.quit();
    }
  });
});

// A session bus of its own, so the installed binary (with the real application id) never
// meets a user's running Notewick.
async function privateSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let address = '';
  daemon.stdout.on('data', (chunk) => (address += chunk));
  await waitFor(() => address.includes('\n'), { what: 'dbus-daemon' });
  return { address: address.trim(), stop: () => daemon.kill('SIGTERM') };
}

describe('the .deb', { skip: !fs.existsSync(path.join(BUILD, 'CPackConfig.cmake')) && 'no CPack configuration' }, () => {
  let work;
  let deb;
  let root;

  before(() => {
    work = tempDir('notewick-deb-');
    execFileSync('cpack', ['-G', 'DEB', '--config', path.join(BUILD, 'CPackConfig.cmake'), '-B', work], {
      encoding: 'utf8',
      timeout: 600000,
    });
    deb = fs.readdirSync(work).find((name) => /^notewick_0\.0\.1_.+\.deb$/.test(name));
    assert.ok(deb, fs.readdirSync(work).join());
    deb = path.join(work, deb);
    root = path.join(work, 'root');
    execFileSync('dpkg-deb', ['-x', deb, root]);
  });

  // The package and its unpacked tree are a quarter of a gigabyte: each run left one behind.
  after(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test('its control data: computed depends, maintainer, short and long description', () => {
    const info = execFileSync('dpkg-deb', ['-I', deb], { encoding: 'utf8' });
    assert.match(info, /^ Package: notewick$/m);
    assert.match(info, /^ Version: 0\.0\.1$/m);
    assert.match(info, /^ Depends: .*libgtk-3-0.*$/m);
    assert.match(info, /^ Depends: .*libwebkit2gtk-4\.1-0.*$/m);
    assert.match(info, /^ Maintainer: .+ <.+@.+>$/m);
    assert.match(info, /^ Description: turn a screenshot of a user interface into HTML\n  Notewick captures/m);
  });

  test('its files: binary, launcher, AppStream data and hicolor icons', () => {
    const files = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' })
      .split('\n')
      .map((line) => line.split(/\s+/).pop());
    const expected = [
      './usr/bin/notewick',
      './usr/share/applications/io.notewick.Notewick.desktop',
      './usr/share/metainfo/io.notewick.Notewick.metainfo.xml',
      './usr/share/icons/hicolor/scalable/apps/io.notewick.Notewick.svg',
      './usr/share/doc/notewick/copyright',
      './usr/share/man/man1/notewick.1.gz',
      ...[16, 24, 32, 48, 64, 128, 256, 512].map((s) => `./usr/share/icons/hicolor/${s}x${s}/apps/io.notewick.Notewick.png`),
    ];
    for (const file of expected) assert.ok(files.includes(file), `${file} missing`);
    assert.ok(!files.some((file) => /notewick-test/.test(file)), 'the test binary is not packaged');
  });

  test('the validators pass on its files', () => {
    const desktop = spawnSync('desktop-file-validate', [path.join(root, 'usr/share/applications/io.notewick.Notewick.desktop')], {
      encoding: 'utf8',
    });
    assert.equal(desktop.status, 0, desktop.stdout + desktop.stderr);
    const metainfo = spawnSync('appstreamcli', ['validate', '--no-net', path.join(root, 'usr/share/metainfo/io.notewick.Notewick.metainfo.xml')], {
      encoding: 'utf8',
    });
    assert.equal(metainfo.status, 0, metainfo.stdout + metainfo.stderr);
    const lintian = spawnSync('lintian', ['--tag-display-limit', '0', deb], { encoding: 'utf8', timeout: 600000 });
    assert.deepEqual(lintian.stdout.split('\n').filter((line) => /^E: /.test(line)), [], lintian.stdout);
  });

  test('the unpacked binary prints its version and starts to its main window', async () => {
    const binary = path.join(root, 'usr/bin/notewick');
    assert.equal(execFileSync(binary, ['--version'], { encoding: 'utf8' }), 'Notewick 0.0.1\n');
    const x = await startXvfb();
    const bus = await privateSessionBus();
    const folders = appFolders();
    const env = {
      ...process.env,
      ...x.env,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      XDG_DATA_HOME: folders.dataHome,
      XDG_CONFIG_HOME: folders.configHome,
      XDG_DATA_DIRS: `${path.join(root, 'usr/share')}:/usr/share`,
    };
    const app = spawn(binary, [], { env, stdio: 'ignore' });
    try {
      await x.startWindowManager();
      await waitFor(() => windowsOf(x).main?.mapped, { what: 'main window of the unpacked binary', timeout: 30000 });
      assert.equal(instancePid('io.notewick.Notewick', env), app.pid);
    } finally {
      app.kill('SIGTERM');
      bus.stop();
      await x.stop();
    }
  });
});
