// The live preview on the real binary: markup that runs nothing of its own is put in place of the
// page shown (its runtime kept), and that page is the one a fresh load of the same markup gives;
// markup with scripts gets a page of its own, and the scripts of the page before are gone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BINARY, appFolders, invoke, launchApp, sleep, startXvfb, waitFor } from '../harness.mjs';

async function inPreview(driver, script) {
  const reply = await invoke(driver, 'evaluate_in_preview', { script }, 15000);
  if (!reply.ok) throw new Error(`in the preview: ${reply.value}`);
  return reply.value;
}

// The web processes the app has started and that still run.
function webProcesses() {
  let count = 0;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== path.resolve(BINARY)) continue;
      for (const child of fs.readFileSync(`/proc/${entry}/task/${entry}/children`, 'utf8').trim().split(' ').filter(Boolean)) {
        if (fs.readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces')) count += 1;
      }
    } catch {
      // ended meanwhile
    }
  }
  return count;
}

// The threads of the app's web processes whose names say they composite with GL (WebKit's
// compositor, Mesa's software rasteriser, Skia's GPU workers), but for the first web process: the
// main page's, which the overlay's page shares, and the overlay's see-through page is drawn over
// its still by WebKit's compositing.
function glThreads() {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== path.resolve(BINARY)) continue;
      const started = (pid) => Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[19]);
      const children = fs.readFileSync(`/proc/${entry}/task/${entry}/children`, 'utf8').trim().split(' ').filter(Boolean);
      const web = children.filter((child) => fs.readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces'));
      web.sort((a, b) => started(a) - started(b));
      for (const child of web.slice(1)) {
        for (const task of fs.readdirSync(`/proc/${child}/task`)) {
          const name = fs.readFileSync(`/proc/${child}/task/${task}/comm`, 'utf8').trim();
          if (/Compositor|llvmpipe|SkiaGPU/.test(name)) found.push(`${child}:${name}`);
        }
      }
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

async function show(driver, markup, ready) {
  const loaded = await invoke(driver, 'load_preview', { markup });
  assert.equal(loaded.ok, true, JSON.stringify(loaded.value));
  await waitFor(() => inPreview(driver, `return ${ready}`), { timeout: 15000, what: `the preview showing ${ready}` });
}

// What the page shows of the markup below: the root's and body's attributes, the body, the
// styles the runtime made for it, and where the page is scrolled.
const LOOK = `const b = document.getElementById('b');
  const style = getComputedStyle(b);
  return {
    root: document.documentElement.getAttributeNames().map((n) => [n, document.documentElement.getAttribute(n)]),
    body: document.body.outerHTML,
    bodyBackground: getComputedStyle(document.body).backgroundColor,
    styles: [style.backgroundColor, style.paddingTop, style.fontSize, style.height, getComputedStyle(b.querySelector('em')).color],
    scrolled: window.scrollY,
  };`;

const TALL = '<div id="a" class="h-[5000px] bg-red-500 text-4xl">A</div>';
const NEXT =
  '<html class="nw-next" data-theme="night"><body class="bg-emerald-100">' +
  '<div id="b" class="p-8 bg-blue-600 text-2xl h-[3000px]">B <em class="text-amber-300">new</em></div>';

describe('live preview', () => {
  let x;
  let app;
  const folders = appFolders();

  before(async () => {
    x = await startXvfb();
    app = await launchApp({ x, folders });
    await invoke(app.driver, 'place_preview', { x: 0, y: 0, width: 600, height: 400, visible: true });
  });

  after(async () => {
    await app?.quit();
    await x?.stop();
  });

  test('results that open with no code yet start no web process for the preview; the first code does', async () => {
    const before = webProcesses();
    const loaded = await invoke(app.driver, 'load_preview', { markup: '' });
    assert.equal(loaded.ok, true, JSON.stringify(loaded.value));
    await sleep(2000);
    assert.equal(webProcesses(), before);
    await show(app.driver, '<p id="first">First</p>', "!!document.getElementById('first')");
    assert.equal(webProcesses(), before + 1);
  });

  test('results closed for a while let the preview\'s web process go; the next code shows in a new one', async () => {
    const { driver } = app;
    assert.equal((await invoke(driver, 'set_results_open', { open: true })).ok, true);
    await show(driver, '<p id="kept">Kept</p>', "!!document.getElementById('kept')");
    const open = webProcesses();
    assert.equal((await invoke(driver, 'set_results_open', { open: false })).ok, true);
    // The renderer's and the preview's processes go 20 s after the results closed.
    await waitFor(() => webProcesses() < open, { timeout: 40000, interval: 500, what: 'a web process let go' });
    await waitFor(() => webProcesses() === 1, { timeout: 10000, interval: 500, what: 'only the page\'s web process' });
    await show(driver, '<p id="again">Again</p>', "!!document.getElementById('again')");
    assert.equal(webProcesses(), 2);
  });

  test('the preview and the renderer paint without a GL compositor in their web processes', async () => {
    const { driver } = app;
    assert.equal((await invoke(driver, 'set_results_open', { open: true })).ok, true);
    await show(driver, '<p id="painted" class="p-4 bg-blue-600">Painted</p>', "!!document.getElementById('painted')");
    // The renderer's warm view starts with the results open.
    await waitFor(() => webProcesses() === 3, { timeout: 15000, interval: 250, what: "the page's, the preview's and the renderer's web processes" });
    await sleep(1000);
    assert.deepEqual(glThreads(), []);
  });

  test('script-free markup is put in place of the shown page, which then equals a fresh load of it', async () => {
    const { driver } = app;
    await show(driver, TALL, "!!document.getElementById('a')");
    await inPreview(driver, 'window.scrollTo(0, 1200); window.keptFromBefore = 1; return window.scrollY');
    await show(driver, NEXT, "!!document.getElementById('b')");
    // The page before is still there: nothing was loaded, its runtime styled the new body.
    assert.equal(await inPreview(driver, 'return window.keptFromBefore ?? null'), 1);
    const inPlace = await inPreview(driver, LOOK);
    assert.deepEqual(inPlace.styles, ['rgb(37, 99, 235)', '32px', '24px', '3000px', 'rgb(252, 211, 77)']);
    assert.equal(inPlace.scrolled, 0);

    // A page with a script of its own is loaded afresh: its script runs, the page before is gone.
    await show(driver, '<p id="s">S</p><script>window.ran = 1;</script>', 'window.ran === 1');
    assert.equal(await inPreview(driver, 'return window.keptFromBefore ?? null'), null);
    await inPreview(driver, 'window.keptFromScript = 1; return 1');
    // What follows a page with scripts is loaded afresh too: no timer or listener of it stays.
    await show(driver, NEXT, "!!document.getElementById('b')");
    assert.equal(await inPreview(driver, 'return window.keptFromScript ?? null'), null);
    assert.deepEqual(await inPreview(driver, LOOK), inPlace);
  });
});
