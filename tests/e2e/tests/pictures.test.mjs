// Pictures the user already has, taken in as screenshots: the Open dialog (answered through the
// test binary's environment), a paste, `notewick FILE...` to the running instance, damaged files.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { makePattern, pngSize, rawRgb } from '../capture-support.mjs';
import { BINARY, KEEP_PICTURES, appFolders, invoke, js, keepPicture, launchApp, panelShown, pressKeys, restartApp, screenPoint, shownTooltips, sleep, startXvfb, tempDir, waitFor, withTimeout, xdotool } from '../harness.mjs';

const appId = `io.notewick.Notewick.Pictures${process.pid}`;

// The picture in view in the main window's panel, by the file name its address carries.
const shownName = (driver) =>
  js(driver, `const img = document.querySelector('.preview-screenshot img'); return img ? decodeURIComponent(img.src) : null;`);
const noticeText = (driver) => js(driver, `const n = document.querySelector('.notice-text'); return n ? n.textContent : null;`);

// The same pixels, give or take what a lossy format moved.
function nearlySame(a, b, tolerance) {
  assert.equal(a.length, b.length);
  let total = 0;
  for (let i = 0; i < a.length; i += 1) total += Math.abs(a[i] - b[i]);
  assert.ok(total / a.length <= tolerance, `mean difference ${total / a.length}`);
}

describe('pictures taken in as screenshots', () => {
  let x;
  let app;
  const folders = appFolders();
  const inputs = tempDir();
  const pattern = makePattern(inputs);
  const jpeg = path.join(inputs, 'mock-up.jpg');
  const webp = path.join(inputs, 'from a colleague.webp');
  const gif = path.join(inputs, 'anim.gif');
  const damaged = path.join(inputs, 'damaged.png');
  const notPicture = path.join(inputs, 'notes.png');
  execFileSync('convert', [pattern, '-quality', '95', jpeg]);
  execFileSync('convert', [pattern, '-quality', '95', webp]);
  // Two frames: the pattern, then a blue one; the first is taken.
  execFileSync('convert', [pattern, '(', '-size', '400x300', 'xc:blue', ')', gif]);
  const patternBytes = fs.readFileSync(pattern);
  fs.writeFileSync(damaged, patternBytes.subarray(0, patternBytes.length / 2));
  fs.writeFileSync(notPicture, 'this is text with a picture suffix\n');
  // Names ending in .png only: a write in progress has a temporary name beside it.
  const shots = () => (fs.existsSync(folders.screenshots) ? fs.readdirSync(folders.screenshots).filter((name) => name.endsWith('.png')).sort() : []);
  const newShot = (seen) => waitFor(() => shots().find((name) => !seen.includes(name)), { what: 'a new screenshot' });
  // A service on loopback needs no key: the main view opens on the screenshots, not the settings.
  const env = { OPENAI_BASE_URL: 'http://127.0.0.1:9/v1', NOTEWICK_TEST_APP_ID: appId, NOTEWICK_TEST_OPEN_PATHS: [jpeg, damaged, gif].join('\n') };

  before(async () => {
    x = await startXvfb();
    await x.startWindowManager();
    app = await launchApp({ x, folders, env });
  });

  after(async () => {
    await app?.quit();
    await x?.stop();
  });

  test('Open takes in several pictures at once; the damaged one is named and writes nothing', async () => {
    const reply = await invoke(app.driver, 'open_pictures');
    assert.equal(reply.ok, true, JSON.stringify(reply.value));
    assert.equal(reply.value.imported.length, 2);
    assert.deepEqual(reply.value.failed.map((f) => f.file), ['damaged.png']);
    assert.match(reply.value.failed[0].message, /^damaged\.png: the picture is damaged/);
    assert.deepEqual(shots(), reply.value.imported.map((p) => path.basename(p)).sort());
    for (const written of reply.value.imported) {
      assert.ok(written.startsWith(folders.screenshots + path.sep));
      assert.match(path.basename(written), /^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(_\d+)?\.png$/);
      assert.deepEqual(pngSize(written), { width: 400, height: 300 });
    }
    // The JPEG first, then the GIF's first frame, not its blue second one.
    nearlySame(rawRgb(reply.value.imported[0]), rawRgb(pattern), 3);
    nearlySame(rawRgb(reply.value.imported[1]), rawRgb(pattern), 12);
    // The last one opens ready to generate, as a capture does.
    await waitFor(async () => (await panelShown(app.driver)) === 'screenshot-preview', { what: 'the screenshot panel' });
    await waitFor(async () => (await shownName(app.driver))?.includes(path.basename(reply.value.imported[1])), {
      what: 'the GIF in view',
    });
  });

  test('notewick FILE... hands the files to the running instance; a file that is no picture gets a notice', async () => {
    const seen = shots();
    const launch = spawnSync(BINARY, [path.basename(webp), path.basename(notPicture)], {
      cwd: inputs,
      env: { ...process.env, ...x.env, ...env, XDG_DATA_HOME: folders.dataHome, XDG_CONFIG_HOME: folders.configHome },
      encoding: 'utf8',
      timeout: 30000,
    });
    assert.equal(launch.status, 0, launch.stderr);
    const name = await newShot(seen);
    nearlySame(rawRgb(path.join(folders.screenshots, name)), rawRgb(pattern), 4);
    await waitFor(async () => (await shownName(app.driver))?.includes(name), { what: 'the WebP in view' });
    const text = await waitFor(() => noticeText(app.driver), { what: 'the notice' });
    assert.match(text, /Not opened: notes\.png: not a picture that can be opened: only PNG, JPEG, WebP or GIF files are/);
    assert.equal(shots().length, seen.length + 1);
  });

  // Pressed as a user presses it: WebKitGTK makes a pressed Ctrl+V a paste event, with no keydown of
  // the V (a key sent through WebDriver is the keydown alone).
  test('Ctrl+V outside a text field pastes the image on the clipboard as a new screenshot', async () => {
    const seen = shots();
    const source = path.join(folders.screenshots, seen[0]);
    const copied = await invoke(app.driver, 'copy_image', { filePath: source });
    assert.equal(copied.ok, true, JSON.stringify(copied.value));
    await pressKeys(x.display, 'ctrl+v');
    const name = await newShot(seen);
    assert.deepEqual(rawRgb(path.join(folders.screenshots, name)), rawRgb(source));
    await waitFor(async () => (await shownName(app.driver))?.includes(name), { what: 'the pasted picture in view' });
  });

  test('Ctrl+V of a file list on the clipboard takes in its local pictures in order', async () => {
    const seen = shots();
    // What a file manager's Copy offers: a text/uri-list, here with an address on the web too,
    // which is not fetched, and a text file: both get their notice.
    const list = [jpeg, gif].map((file) => `file://${encodeURI(file)}`).concat(['https://example.com/remote.png', `file://${encodeURI(notPicture)}`]);
    const served = spawnSync('xclip', ['-selection', 'clipboard', '-t', 'text/uri-list', '-i'], {
      input: `${list.join('\r\n')}\r\n`,
      env: { ...process.env, ...x.env },
      // xclip serves from a child of its own until the X server goes: not one of the pipes.
      stdio: ['pipe', 'ignore', 'ignore'],
      timeout: 10000,
    });
    assert.equal(served.status, 0);
    await pressKeys(x.display, 'ctrl+v');
    await waitFor(() => shots().length === seen.length + 2, { what: 'two pasted pictures' });
    const added = shots().filter((name) => !seen.includes(name));
    nearlySame(rawRgb(path.join(folders.screenshots, added[0])), rawRgb(pattern), 3);
    nearlySame(rawRgb(path.join(folders.screenshots, added[1])), rawRgb(pattern), 12);
    const text = await waitFor(async () => {
      const shown = await noticeText(app.driver);
      return shown?.includes('notes.png') && shown;
    }, { what: 'the notice of the text file' });
    assert.match(text, /notes\.png: not a picture that can be opened/);
    assert.match(text, /https:\/\/example\.com\/remote\.png: a picture on the web is not fetched/);
    await sleep(1000);
    assert.equal(shots().length, seen.length + 2, 'nothing fetched from the web');
  });

  test('copy_image takes screenshots of the folder only', async () => {
    const refused = await invoke(app.driver, 'copy_image', { filePath: pattern });
    assert.equal(refused.ok, false);
    assert.match(String(refused.value), /not a screenshot of the screenshot folder/);
  });

  const listedNames = async () =>
    (await js(app.driver, `return [...document.querySelectorAll('.screenshot-entry-button')].map((b) => b.title)`)).map((p) => path.basename(p));
  // A right-click as a user makes it: the pointer comes to the entry and presses at once.
  const rightClick = async (name) => {
    const entry = await app.driver.findElement(By.css(`.screenshot-entry-button[title$="${name}"]`));
    // The list is longer than the window: the entry is brought into view first.
    await js(app.driver, "arguments[0].scrollIntoView({ block: 'center' })", entry);
    const at = await screenPoint(app.driver, x.display, entry);
    xdotool(x.display, ['mousemove', String(at.x), String(at.y), 'click', '3']);
  };
  const menuItems = () => js(app.driver, `return [...document.querySelectorAll('.screenshot-menu button')].map((b) => b.textContent)`);
  const press = (selector, label) =>
    js(app.driver, `const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.textContent === ${JSON.stringify(label)}); if (!b) return false; b.click(); return true;`);
  // The screen kept under `name` when grabs are kept.
  const grab = async (name) => {
    if (!KEEP_PICTURES) return;
    await sleep(700); // the frame drawn, not the one before
    const file = path.join(tempDir(), name);
    execFileSync('import', ['-window', 'root', file], { env: { ...process.env, ...x.env }, timeout: 15000 });
    keepPicture(name, file);
  };

  test('the right-click menu deletes a screenshot with its result; Undo puts both back', async () => {
    const [name] = shots();
    const file = path.join(folders.screenshots, name);
    const stored = await invoke(app.driver, 'store_result', { filePath: file, markup: '<p>kept with it</p>' });
    assert.equal(stored.ok, true, JSON.stringify(stored.value));
    await rightClick(name);
    assert.deepEqual(await waitFor(menuItems, { what: 'the menu' }), ['Generate', 'Open in file manager', 'Copy image', 'Rename…', 'Delete']);
    // The pointer rests where it pressed: the entry's tooltip (its path) stays away from the menu.
    await sleep(1500);
    assert.deepEqual(shownTooltips(x.display), [], 'no tooltip over the menu');
    await grab('screenshot-menu.png');
    assert.equal(await press('.screenshot-menu button', 'Delete'), true);
    await waitFor(async () => !(await listedNames()).includes(name), { what: 'the entry gone' });
    assert.equal(fs.existsSync(file), false);
    assert.equal((await invoke(app.driver, 'load_result', { filePath: file })).value, null);
    assert.match(await waitFor(() => noticeText(app.driver), { what: 'the undo notice' }), new RegExp(`Deleted ${name}`));
    await grab('screenshot-deleted-undo.png');
    assert.equal(await press('.notice button', 'Undo'), true);
    await waitFor(async () => (await listedNames()).includes(name), { what: 'the entry back' });
    assert.equal((await invoke(app.driver, 'load_result', { filePath: file })).value, '<p>kept with it</p>');
    // Once the pointer moves on, the entries have their tooltips again.
    const other = await app.driver.findElement(By.css(`.screenshot-entry-button:not([title$="${name}"])`));
    await js(app.driver, "arguments[0].scrollIntoView({ block: 'center' })", other);
    const at = await screenPoint(app.driver, x.display, other);
    xdotool(x.display, ['mousemove', String(at.x - 20), String(at.y - 20)]);
    await sleep(100);
    xdotool(x.display, ['mousemove', String(at.x), String(at.y)]);
    await waitFor(() => shownTooltips(x.display).length === 1, { what: "the other entry's tooltip" });
  });

  test('Delete outside a text field deletes the screenshot in view, for good once the undo time has passed', async () => {
    const before = shots();
    const name = before[before.length - 1];
    const file = path.join(folders.screenshots, name);
    await app.driver.findElement(By.css(`.screenshot-entry-button[title$="${name}"]`)).click();
    await waitFor(async () => (await shownName(app.driver))?.includes(name), { what: 'the screenshot in view' });
    await withTimeout(app.driver.findElement(By.css('body')).sendKeys(Key.DELETE), 10000, 'Delete');
    await waitFor(() => !fs.existsSync(file), { what: 'the file gone' });
    const aside = path.join(folders.dataHome, 'io.notewick.Notewick', 'deleted');
    assert.equal(fs.readdirSync(aside).length, 1);
    // The undo time (8 s) passes: what was put aside is removed.
    await waitFor(() => fs.readdirSync(aside).length === 0, { timeout: 15000, what: 'the deletion made final' });
    assert.equal(await noticeText(app.driver), null);
    assert.deepEqual(shots(), before.slice(0, -1));
  });

  test('Rename keeps .png and the result, and refuses a folder or a taken name', async () => {
    const [first, second] = shots();
    const file = path.join(folders.screenshots, first);
    await invoke(app.driver, 'store_result', { filePath: file, markup: '<p>renamed along</p>' });
    // Escape closes the menu and nothing else: the screenshot in view stays.
    const inView = await shownName(app.driver);
    await rightClick(first);
    await waitFor(menuItems, { what: 'the menu' });
    await withTimeout(app.driver.findElement(By.css('.screenshot-menu button')).sendKeys(Key.ESCAPE), 10000, 'Escape');
    await waitFor(async () => (await menuItems()).length === 0, { what: 'the menu closed' });
    assert.equal(await shownName(app.driver), inView);
    await rightClick(first);
    await waitFor(menuItems, { what: 'the menu' });
    await press('.screenshot-menu button', 'Rename…');
    const field = await waitFor(() => app.driver.findElements(By.css('.screenshot-rename input')).then((f) => f[0]), { what: 'the name field' });
    await field.clear();
    await field.sendKeys('login page', Key.ENTER);
    const renamed = path.join(folders.screenshots, 'login page.png');
    await waitFor(() => fs.existsSync(renamed), { what: 'the renamed file' });
    assert.equal(fs.existsSync(file), false);
    assert.equal((await invoke(app.driver, 'load_result', { filePath: renamed })).value, '<p>renamed along</p>');
    await waitFor(async () => (await listedNames()).includes('login page.png'), { what: 'the new name listed' });
    for (const [wanted, reason] of [
      ['../escape', /folder/],
      ['.hidden', /dot/],
      [second.replace(/\.png$/, ''), /is there already/],
    ]) {
      const refused = await invoke(app.driver, 'rename_screenshot', { filePath: renamed, name: wanted });
      assert.equal(refused.ok, false, wanted);
      assert.match(String(refused.value), reason);
    }
    assert.equal(fs.existsSync(renamed), true);
  });

  test('after a restart the pictures taken in are listed', async () => {
    const before = shots();
    app = await restartApp(app, { x, env });
    const listed = await waitFor(
      async () => {
        const rows = await js(app.driver, `return [...document.querySelectorAll('.screenshot-entry-button')].map((b) => b.title)`);
        return rows.length === before.length ? rows : null;
      },
      { what: 'the list after a restart' },
    );
    assert.deepEqual(listed.map((p) => path.basename(p)).sort(), before);
  });
});
