// Files dropped on the main window from another program, through the X server's drag and drop
// (XDND): a small GTK program of its own process offers them, the pointer (XTest) carries them.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makePattern, rawRgb } from '../capture-support.mjs';
import { By } from 'selenium-webdriver';
import { BUILD, KEEP_PICTURES, appFolders, findWindows, invoke, js, keepPicture, launchApp, mainWindow, panelShown, restartApp, screenPoint, sleep, startXvfb, tempDir, waitFor, windowInfo, xdotool } from '../harness.mjs';

const DRAG_SOURCE = path.join(BUILD, 'notewick-drag-source');

// The other program: its window offers `files`; its lines ("ready", "dropped", "not dropped").
async function startDragSource(x, files) {
  const child = spawn(DRAG_SOURCE, files, { env: { ...process.env, ...x.env }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  child.stdout.on('data', (chunk) => lines.push(...String(chunk).split('\n').filter(Boolean)));
  await waitFor(() => lines.includes('ready'), { what: 'the drag source window' });
  const [id] = await waitFor(() => findWindows(x.display, '^drag source$'), { what: 'the drag source window id' });
  return { child, lines, window: windowInfo(x.display, id) };
}

// Presses on `from`, moves in steps (past GTK's drag threshold, then across, by way of the points
// `via`) and, after `during` (the pointer held over `to`) and a few moves more there, releases.
async function dragAndDrop(x, from, to, during = async () => {}, via = []) {
  xdotool(x.display, ['mousemove', String(from.x), String(from.y)]);
  await sleep(200);
  xdotool(x.display, ['mousedown', '1']);
  const points = [from, ...via, to];
  for (let leg = 1; leg < points.length; leg += 1) {
    const [start, end] = [points[leg - 1], points[leg]];
    for (let step = 1; step <= 20; step += 1) {
      const at = { x: Math.round(start.x + ((end.x - start.x) * step) / 20), y: Math.round(start.y + ((end.y - start.y) * step) / 20) };
      xdotool(x.display, ['mousemove', String(at.x), String(at.y)]);
      await sleep(40);
    }
  }
  // Moves over the target: the drop site answers them once the drag's data has come, and a busy
  // page accepts the drag only after it has seen it enter.
  const wiggle = async (times) => {
    for (let move = 0; move < times; move += 1) {
      xdotool(x.display, ['mousemove', String(to.x + (move % 2)), String(to.y)]);
      await sleep(100);
    }
  };
  await wiggle(5);
  await during();
  await wiggle(3);
  xdotool(x.display, ['mouseup', '1']);
}

// The screen as it is now, kept under `name` when grabs are kept.
const grab = (x, name) => {
  if (!KEEP_PICTURES) return;
  const file = path.join(tempDir(), name);
  execFileSync('import', ['-window', 'root', file], { env: { ...process.env, ...x.env }, timeout: 15000 });
  keepPicture(name, file);
};

describe('pictures dropped from another program', () => {
  let x;
  let app;
  let source;
  const folders = appFolders();
  const inputs = tempDir();
  const pattern = makePattern(inputs);
  const jpeg = path.join(inputs, 'mock-up.jpg');
  const notes = path.join(inputs, 'notes.txt');
  execFileSync('convert', [pattern, '-quality', '95', jpeg]);
  fs.writeFileSync(notes, 'not a picture\n');
  const shots = () => (fs.existsSync(folders.screenshots) ? fs.readdirSync(folders.screenshots).filter((name) => name.endsWith('.png')).sort() : []);
  const env = { OPENAI_BASE_URL: 'http://127.0.0.1:9/v1' };

  before(async () => {
    x = await startXvfb();
    await x.startWindowManager();
    app = await launchApp({ x, folders, env });
  });

  after(async () => {
    source?.child.kill();
    await app?.quit();
    await x?.stop();
  });

  test('two pictures, a text file and a web address dropped: both pictures listed and the last in view, the others named', async () => {
    const target = await waitFor(() => mainWindow(x.display), { what: 'the main window' });
    assert.ok(target.x > 200 && target.y > 40, `clear of the other program's window at the top left: ${JSON.stringify(target)}`);
    source = await startDragSource(x, [pattern, jpeg, notes, 'https://example.com/remote.png']);
    const from = { x: source.window.x + 60, y: source.window.y + 40 };
    const to = { x: target.x + Math.round(target.width * 0.6), y: target.y + Math.round(target.height / 2) };
    let hinted = null;
    await dragAndDrop(x, from, to, async () => {
      hinted = await waitFor(() => js(app.driver, `const h = document.querySelector('.drop-hint'); return h ? h.textContent : null;`), {
        what: 'the drop hint',
      }).catch(() => null);
      grab(x, 'drop-over-window.png');
    });
    assert.equal(hinted, 'Drop pictures to open them as screenshots', 'the page shows where the drag goes');
    await waitFor(() => source.lines.includes('dropped') || source.lines.includes('not dropped'), { what: "the drag's end" });
    assert.equal(source.lines.at(-1), 'dropped', 'the window took the drop');
    await waitFor(() => shots().length === 2, { timeout: 15000, what: 'two screenshots' });
    const [first, second] = shots();
    assert.deepEqual(rawRgb(path.join(folders.screenshots, first)), rawRgb(pattern), 'the PNG, first');
    assert.deepEqual(rawRgb(path.join(folders.screenshots, second)).length, rawRgb(pattern).length);
    const notice = await waitFor(() => js(app.driver, `const n = document.querySelector('.notice-text'); return n ? n.textContent : null;`), {
      what: 'the notice of the text file',
    });
    assert.equal(
      notice,
      'Not opened: notes.txt: not a picture that can be opened: only PNG, JPEG, WebP or GIF files are; ' +
        'https://example.com/remote.png: a picture on the web is not fetched: save it, then open the file',
    );
    await waitFor(async () => (await panelShown(app.driver)) === 'screenshot-preview', { what: 'the screenshot panel' });
    const shown = await js(app.driver, `const img = document.querySelector('.preview-screenshot img'); return img ? decodeURIComponent(img.src) : null;`);
    assert.ok(shown?.includes(second), `the last one in view: ${shown}`);
    assert.equal(await js(app.driver, `return document.querySelector('.drop-hint') === null`), true, 'the hint gone after the drop');
    await sleep(700);
    grab(x, 'drop-taken-in.png');
    assert.equal(shots().length, 2, 'nothing written for the text file, nothing fetched');
  });

  test('after a restart the dropped pictures are listed', async () => {
    const dropped = shots();
    const stored = await invoke(app.driver, 'store_result', { filePath: path.join(folders.screenshots, dropped[0]), markup: '<p id="kept">kept</p>' });
    assert.equal(stored.ok, true, JSON.stringify(stored.value));
    app = await restartApp(app, { x, env });
    const listed = await waitFor(
      async () => {
        const names = await js(app.driver, `return [...document.querySelectorAll('.screenshot-entry-button')].map((b) => b.title)`);
        return names.length === dropped.length && names.map((p) => path.basename(p));
      },
      { what: 'the list after the restart' },
    );
    assert.deepEqual([...listed].sort(), dropped);
  });

  test('a drop on the live preview of a result takes the files in as well', async () => {
    // The first one has a result (stored before the restart): its code shows in the preview.
    const [first] = shots();
    await app.driver.findElement(By.css(`.screenshot-entry-button[title$="${first}"]`)).click();
    await waitFor(async () => (await invoke(app.driver, 'evaluate_in_preview', { script: "return !!document.getElementById('kept')" })).value === true, {
      timeout: 15000,
      what: 'the result in the live preview',
    });
    const target = mainWindow(x.display);
    const to = await screenPoint(app.driver, x.display, await app.driver.findElement(By.css('.markup-preview')));
    source.child.kill();
    source = await startDragSource(x, [jpeg]);
    const before = shots();
    const from = { x: source.window.x + 60, y: source.window.y + 40 };
    // Round the window, in from its right side straight onto the preview: the page sees no drag
    // there (the preview is a view of its own above it), the shell tells it.
    const right = target.x + target.width + 60;
    let hinted = false;
    await dragAndDrop(x, from, to, async () => {
      hinted = await waitFor(() => js(app.driver, `return document.querySelector('.drop-hint') !== null`), { what: 'the hint over the preview' }).catch(() => false);
      // The preview steps aside while the hint covers the window.
      await sleep(300);
      grab(x, 'drop-over-preview.png');
    }, [{ x: right, y: from.y }, { x: right, y: to.y }]);
    assert.equal(hinted, true);
    await waitFor(() => source.lines.includes('dropped') || source.lines.includes('not dropped'), { what: "the drag's end" });
    assert.equal(source.lines.at(-1), 'dropped');
    await waitFor(() => shots().length === before.length + 1, { timeout: 15000, what: 'the picture dropped on the preview' });
    await waitFor(() => js(app.driver, `return document.querySelector('.drop-hint') === null`), { what: 'the hint gone' });
  });

  test('a drag that passes over the window and leaves takes nothing in and leaves no hint', async () => {
    const before = shots();
    const ended = source.lines.length;
    const target = mainWindow(x.display);
    const from = { x: source.window.x + 60, y: source.window.y + 40 };
    const over = { x: target.x + Math.round(target.width * 0.3), y: target.y + Math.round(target.height / 2) };
    // Over the list, then back to the other program's own window, where it is let go.
    await dragAndDrop(x, from, { x: from.x + 10, y: from.y + 10 }, async () => {}, [over]);
    await waitFor(() => source.lines.length > ended, { what: "the drag's end" });
    await sleep(1000);
    assert.equal(await js(app.driver, `return document.querySelector('.drop-hint') === null`), true);
    assert.deepEqual(shots(), before);
  });

  test('a drag of the screenshot in view within the window is no drop of files: no hint, nothing taken', async () => {
    const before = shots();
    await app.driver.findElement(By.css(`.screenshot-entry-button[title$="${before[1]}"]`)).click();
    const picture = await waitFor(async () => (await app.driver.findElements(By.css('.preview-screenshot img')))[0], { what: 'the screenshot in view' });
    const from = await screenPoint(app.driver, x.display, picture);
    let hinted = null;
    await dragAndDrop(x, from, { x: from.x - 150, y: from.y - 100 }, async () => {
      await sleep(500);
      hinted = await js(app.driver, `return document.querySelector('.drop-hint') !== null`);
    });
    assert.equal(hinted, false);
    await sleep(1000);
    assert.deepEqual(shots(), before);
  });
});
