// Hostile markup on the real binary: what a generated page may do to the preview and to the
// off-screen renderer after its score, and what the app does about it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import {
  appFolders,
  eventsSeen,
  findWindows,
  invoke,
  launchApp,
  recordEvents,
  sleep,
  startXvfb,
  waitFor,
  windowInfo,
  withTimeout,
  xdotool,
} from '../harness.mjs';

const PAGE = '<div class="m-6 p-4 bg-blue-600 text-white rounded">Orders</div>';

// A loopback server that answers everything and remembers each address asked for.
async function startListener() {
  const seen = [];
  const connections = { count: 0 };
  const server = http.createServer((req, res) => {
    seen.push(req.url);
    res.writeHead(200, { 'content-type': 'text/html' }).end('<p>reached</p>');
  });
  server.on('connection', () => (connections.count += 1));
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    seen,
    connections,
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

// PNG's CRC-32 (zlib.crc32 is missing from the Node.js of Debian 12).
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit += 1) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// A PNG whose header claims 12,000 x 12,000 pixels, with almost no pixel data behind it.
function hugeHeaderPng() {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(12000, 0);
  header.writeUInt32BE(12000, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.alloc(49))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

async function inPreview(driver, script) {
  const reply = await invoke(driver, 'evaluate_in_preview', { script }, 15000);
  if (!reply.ok) throw new Error(`in the preview: ${reply.value}`);
  return reply.value;
}

describe('hostile markup', () => {
  let x;
  let app;
  let listener;
  const folders = appFolders();
  const shot = path.join(folders.screenshots, '2024-06-01_09-00-00.png');

  before(async () => {
    fs.mkdirSync(folders.screenshots, { recursive: true });
    execFileSync('convert', ['-size', '480x300', 'xc:white', `PNG32:${shot}`]);
    listener = await startListener();
    x = await startXvfb();
    app = await launchApp({ x, folders });
  });

  after(async () => {
    await app?.quit();
    await x?.stop();
    await listener?.close();
  });

  test("a scored page's late navigation, refresh and window go nowhere", async () => {
    const late =
      `<meta http-equiv="refresh" content="1;url=${listener.origin}/refresh?data=secret">` +
      `<script>setTimeout(() => { location.href = '${listener.origin}/navigate?data=secret'; }, 1200);` +
      `setTimeout(() => { window.open('${listener.origin}/window'); }, 1300);</script>` +
      PAGE;
    const scored = await invoke(app.driver, 'score_markup', { filePath: shot, markup: late });
    assert.equal(scored.ok, true, JSON.stringify(scored.value));
    await sleep(3000); // past every timer the page set
    assert.deepEqual(listener.seen, []);
    const next = await invoke(app.driver, 'score_markup', { filePath: shot, markup: PAGE });
    assert.equal(next.ok, true, JSON.stringify(next.value));
  });

  test('a scored page that opens a dialog and loops after its score leaves the next score unaffected', async () => {
    const held = `${PAGE}<script>setTimeout(() => { alert('late'); for (;;) {} }, 300);</script>`;
    const scored = await invoke(app.driver, 'score_markup', { filePath: shot, markup: held });
    assert.equal(scored.ok, true, JSON.stringify(scored.value));
    await sleep(600); // the loop holds that page's process now
    const started = Date.now();
    const next = await invoke(app.driver, 'score_markup', { filePath: shot, markup: PAGE });
    assert.equal(next.ok, true, JSON.stringify(next.value));
    assert.ok(Date.now() - started < 6000, `the next score took ${Date.now() - started} ms`);
    // Later scores find a renderer that works too, once the held one is gone.
    await sleep(2000);
    const later = await invoke(app.driver, 'score_markup', { filePath: shot, markup: PAGE });
    assert.equal(later.ok, true, JSON.stringify(later.value));
  });

  test('alert, confirm and prompt in the preview return at once, from a script or a click', async () => {
    const loaded = await invoke(app.driver, 'load_preview', {
      markup: `<button id="demo" onclick="alert('Saved!'); this.dataset.clicked = confirm('Sure?')">Save</button>`,
    });
    assert.equal(loaded.ok, true, JSON.stringify(loaded.value));
    await waitFor(() => inPreview(app.driver, "return !!document.getElementById('demo')"), { what: 'the preview document' });
    const answers = await inPreview(
      app.driver,
      `const started = performance.now();
       alert('one');
       const sure = confirm('two');
       const typed = prompt('three', 'default');
       document.getElementById('demo').click();
       return { sure, typed, clicked: document.getElementById('demo').dataset.clicked, ms: performance.now() - started };`,
    );
    assert.equal(answers.sure, false);
    assert.equal(answers.typed, null);
    assert.equal(answers.clicked, 'false');
    assert.ok(answers.ms < 1000, `the dialogs took ${answers.ms} ms`);
  });

  test("a preview page that asks \"leave this page?\" after a click does not keep the next markup out", async () => {
    await invoke(app.driver, 'place_preview', { x: 0, y: 0, width: 4000, height: 4000, visible: true });
    try {
      const asking =
        '<div id="area" style="position:fixed;inset:0" onclick="this.dataset.clicked = 1"></div>' +
        "<script>addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = 'stay'; });</script>";
      assert.equal((await invoke(app.driver, 'load_preview', { markup: asking })).ok, true);
      await waitFor(() => inPreview(app.driver, "return !!document.getElementById('area')"), { what: 'the asking page' });
      // A real click: WebKit asks before unloading only a page the user has touched.
      const box = findWindows(x.display, '^Notewick$')
        .map((id) => windowInfo(x.display, id))
        .find((info) => info.mapped);
      xdotool(x.display, ['mousemove', '--sync', String(box.x + box.width / 2), String(box.y + box.height / 2), 'click', '1']);
      await waitFor(() => inPreview(app.driver, "return document.getElementById('area').dataset.clicked === '1'"), {
        what: 'the click in the preview',
      });
      assert.equal((await invoke(app.driver, 'load_preview', { markup: PAGE })).ok, true);
      await waitFor(() => inPreview(app.driver, "return document.body.textContent.includes('Orders')"), {
        timeout: 5000,
        what: 'the next markup in the preview',
      });
    } finally {
      await invoke(app.driver, 'place_preview', { x: 0, y: 0, width: 0, height: 0, visible: false });
    }
  });

  test('a page that eats memory in the preview is stopped with the memory notice', async () => {
    await recordEvents(app.driver);
    // About 1.5 GiB at most, in 64 MiB steps: past the 1 GiB at which the preview's process is ended.
    const hungry =
      '<script>const kept = []; const grow = () => { const block = new Uint8Array(64 << 20); block.fill(7); ' +
      'kept.push(block); if (kept.length < 24) setTimeout(grow, 20); }; grow();</script>' +
      PAGE;
    const loaded = await invoke(app.driver, 'load_preview', { markup: hungry });
    assert.equal(loaded.ok, true, JSON.stringify(loaded.value));
    const stopped = await waitFor(
      async () => (await eventsSeen(app.driver)).find((event) => event.event === 'preview_stopped'),
      // WebKit looks at the process's memory every 30 s (markup_context.cpp).
      { timeout: 45000, what: 'the preview stopped' },
    );
    assert.deepEqual(stopped.payload, { reason: 'memory' });
    // The next markup shows in a new process.
    assert.equal((await invoke(app.driver, 'load_preview', { markup: PAGE })).ok, true);
    await waitFor(() => inPreview(app.driver, "return document.body.textContent.includes('Orders')"), {
      what: 'the next markup in the preview',
    });
  });

  test('the preview and the renderer load no picture, font, preconnect or prefetch from a server; a blocked picture keeps its size', async () => {
    const o = listener.origin;
    const remote =
      `<link rel="preconnect" href="${o}"><link rel="dns-prefetch" href="${o}"><link rel="prefetch" href="${o}/prefetch">` +
      `<link rel="preload" as="image" href="${o}/preload.png">` +
      `<style>@font-face { font-family: Leak; src: url(${o}/font.woff); } p { font-family: Leak; }</style>` +
      `<p>text</p><img id="pic" src="${o}/pic.png?data=secret" width="40" height="30">` +
      `<img id="unsized" src="${o}/unsized.png"><div style="background-image: url(${o}/bg.png)" class="w-4 h-4"></div>`;
    listener.seen.length = 0;
    listener.connections.count = 0;
    assert.equal((await invoke(app.driver, 'load_preview', { markup: remote })).ok, true);
    const picture = await waitFor(
      () =>
        inPreview(
          app.driver,
          `const pic = document.getElementById('pic');
           if (!pic || !pic.complete || !pic.currentSrc.startsWith('data:')) return null;
           const box = pic.getBoundingClientRect();
           return { width: box.width, height: box.height, natural: pic.naturalWidth };`,
        ),
      { what: 'the placeholder of the blocked picture' },
    );
    assert.deepEqual(picture, { width: 40, height: 30, natural: 40 });
    const scored = await invoke(app.driver, 'score_markup', { filePath: shot, markup: remote });
    assert.equal(scored.ok, true, JSON.stringify(scored.value));
    await sleep(1500);
    assert.deepEqual(listener.seen, []);
    assert.equal(listener.connections.count, 0, 'connections opened');

    // With the setting on, the preview loads them; the renderer still does not.
    assert.equal((await invoke(app.driver, 'set_load_remote_in_preview', { enabled: true })).ok, true);
    try {
      assert.deepEqual((await invoke(app.driver, 'get_desktop_settings')).value.loadRemoteInPreview, true);
      assert.equal((await invoke(app.driver, 'load_preview', { markup: remote })).ok, true);
      await waitFor(() => listener.seen.includes('/pic.png?data=secret'), { what: 'the picture from the server' });
    } finally {
      await invoke(app.driver, 'set_load_remote_in_preview', { enabled: false });
    }
    // The preview's page with the setting on may still be loading: replaced, and its loads let finish.
    assert.equal((await invoke(app.driver, 'load_preview', { markup: PAGE })).ok, true);
    await sleep(1000);
    listener.seen.length = 0;
    assert.equal((await invoke(app.driver, 'score_markup', { filePath: shot, markup: remote })).ok, true);
    await sleep(1000);
    assert.deepEqual(listener.seen, []);
  });

  test('the page is given a large screenshot fitted into 4096 pixels, and none past the pixel bound', async () => {
    const large = path.join(folders.screenshots, '2024-06-01_11-00-00.png');
    execFileSync('convert', ['-size', '6000x1500', 'xc:#3366cc', `PNG24:${large}`]);
    const huge = path.join(folders.screenshots, '2024-06-01_12-00-00.png');
    fs.writeFileSync(huge, hugeHeaderPng());
    const sizes = await app.driver.executeAsyncScript(
      function (files, done) {
        Promise.all(
          files.map(
            (file) =>
              new Promise((settle) => {
                const img = new Image();
                img.onload = () => settle([img.naturalWidth, img.naturalHeight]);
                img.onerror = () => settle('refused');
                img.src = 'asset://localhost/' + encodeURIComponent(file);
              }),
          ),
        ).then(done);
      },
      [shot, large, huge],
    );
    assert.deepEqual(sizes, [[480, 300], [4096, 1024], 'refused']);
  });

  test('the main page answers throughout', async () => {
    assert.equal(await withTimeout(app.driver.executeScript('return 1 + 1'), 3000, 'a script in the page'), 2);
  });
});
