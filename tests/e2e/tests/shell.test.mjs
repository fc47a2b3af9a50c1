// The application shell on the real binary: window, embedded page, bridge, isolation,
// asset URLs, logging and start-up failure.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  appFolders,
  BINARY,
  findWindows,
  invoke,
  launchApp,
  logLines,
  sleep,
  startXvfb,
  waitFor,
  xdotool,
  windowInfo,
  withTimeout,
  xprop,
} from '../harness.mjs';

describe('application shell', () => {
  let x;
  let app;

  before(async () => {
    x = await startXvfb();
    await x.startWindowManager();
    // The service address is a closed port on this machine, so a request fails at once instead
    // of waiting on the network (which a test machine may not reach).
    app = await launchApp({ x, env: { SPDLOG_LEVEL: '', OPENAI_BASE_URL: 'http://127.0.0.1:9/v1' } });
  });

  after(async () => {
    await app?.quit();
    await x?.stop();
  });

  test('the main window is titled Notewick and 800 by 600', async () => {
    const ids = await waitFor(() => findWindows(x.display, '^Notewick$').filter((id) => windowInfo(x.display, id).mapped), {
      what: 'main window',
    });
    assert.equal(ids.length, 1);
    // Without a compositor GTK draws its client-side frame as a thin solid border around the
    // 800 by 600 content; the page itself is exactly as wide as the content.
    const info = windowInfo(x.display, ids[0]);
    const border = (info.width - 800) / 2;
    assert.ok(border >= 0 && border <= 10, `window is ${info.width} wide`);
    assert.equal(info.height - 2 * border, 600);
    assert.equal(await app.driver.executeScript('return window.innerWidth'), 800);
  });

  test('the page comes from the embedded front end', async () => {
    const url = await app.driver.getCurrentUrl();
    assert.equal(url, 'notewick://localhost/index.html');
    const scripts = await app.driver.executeScript(
      "return [...document.querySelectorAll('script[type=module]')].map((s) => s.src)",
    );
    assert.ok(scripts.some((src) => /^notewick:\/\/localhost\/assets\/.+\.js$/.test(src)), scripts.join());
    await waitFor(() => app.driver.executeScript("return document.getElementById('root').childElementCount > 0"), {
      what: 'rendered view',
    });
  });

  test('commands answer through the bridge with the exact texts', async () => {
    assert.deepEqual(await invoke(app.driver, 'get_screenshot_shortcut', { ignored: true }), {
      ok: true,
      value: 'Command+Control+A',
    });
    assert.deepEqual(await invoke(app.driver, 'Screenshot'), { ok: false, value: 'command Screenshot not found' });
    assert.deepEqual(await invoke(app.driver, 'image_to_notes', { apiKey: 'k', prompt: 'p' }), {
      ok: false,
      value:
        'invalid args `filePath` for command `image_to_notes`: command image_to_notes missing required key filePath',
    });
  });

  test('requests that are not JSON, or nest 5,000 levels deep, are answered under their id', async () => {
    const replies = await withTimeout(
      app.driver.executeAsyncScript(function (done) {
        const head = (id) => '{"id":' + id + ',"cmd":"get_screenshot_shortcut","args":';
        const requests = {
          101: head(101) + '{"s":"\\ud800"}}', // a lone surrogate escape
          102: head(102) + '{"s":"\ud800"}}', // a raw lone surrogate in the string itself
          103: head(103) + '{"n":1e400}}', // beyond a double's range
          104: head(104) + '{"a":' + '['.repeat(5000) + ']'.repeat(5000) + '}}',
        };
        const seen = {};
        document.addEventListener('notewick:reply', (event) => {
          const reply = JSON.parse(event.detail);
          if (!(reply.id in requests)) return;
          seen[reply.id] = reply.ok;
          if (Object.keys(seen).length === Object.keys(requests).length) done(seen);
        });
        for (const text of Object.values(requests)) {
          document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: text }));
        }
      }),
      20000,
      'replies to hostile requests',
    );
    // A lone surrogate may reach the back end already replaced by the script engine's
    // conversion; then the command simply runs. Every other request is refused.
    assert.deepEqual(Object.keys(replies).sort(), ['101', '102', '103', '104']);
    assert.equal(replies[101], false);
    assert.equal(replies[103], false);
    assert.equal(replies[104], false);
    assert.deepEqual(await invoke(app.driver, 'get_screenshot_shortcut'), { ok: true, value: 'Command+Control+A' });
  });

  test('page scripts see no message handler; only the relay does', async () => {
    const handlers = await app.driver.executeScript(
      'return typeof window.webkit === "undefined" ? "none" : Object.keys(window.webkit.messageHandlers || {}).join()',
    );
    assert.ok(handlers === 'none' || handlers === '', `main world sees handlers: ${handlers}`);
  });

  test('a sandboxed frame cannot call a command', async () => {
    const marker = `from-frame-${Date.now()}`;
    const report = await withTimeout(
      app.driver.executeAsyncScript(
        function (marker, done) {
          window.addEventListener('message', function onMessage(event) {
            if (!event.data || event.data.kind !== 'probe') return;
            window.removeEventListener('message', onMessage);
            done(event.data);
          });
          const frame = document.createElement('iframe');
          frame.id = 'probe-frame';
          frame.setAttribute('sandbox', 'allow-scripts');
          frame.srcdoc = `<script>
            const result = { kind: 'probe' };
            result.handlers = typeof window.webkit === 'undefined' ? 'none' : Object.keys(window.webkit.messageHandlers || {}).join();
            try { parent.document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id: 1, cmd: 'store_api_key', args: { apiKey: '${marker}' } }) })); result.parentDom = 'reachable'; } catch (e) { result.parentDom = 'blocked'; }
            try { window.webkit.messageHandlers.notewick.postMessage(JSON.stringify({ id: 2, cmd: 'store_api_key', args: { apiKey: '${marker}' } })); result.posted = 'yes'; } catch (e) { result.posted = 'no'; }
            document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id: 3, cmd: 'store_api_key', args: { apiKey: '${marker}' } }) }));
            parent.postMessage(result, '*');
          </script>`;
          document.body.appendChild(frame);
        },
        marker,
      ),
      20000,
      'probe frame',
    );
    assert.equal(report.parentDom, 'blocked');
    assert.equal(report.posted, 'no');
    assert.ok(report.handlers === 'none' || report.handlers === '', `frame sees handlers: ${report.handlers}`);

    // WebDriver can enter the frame too: it has no bridge there either.
    const frame = await app.driver.findElement(By.id('probe-frame'));
    await app.driver.switchTo().frame(frame);
    const inFrame = await app.driver.executeScript('return typeof window.webkit === "undefined" ? "none" : "present"');
    await app.driver.switchTo().defaultContent();
    assert.equal(inFrame, 'none');

    await new Promise((resolve) => setTimeout(resolve, 500));
    const stored = await invoke(app.driver, 'load_api_key');
    assert.notEqual(stored.value, marker);
  });

  test('asset URLs serve files directly in the screenshot folder only', async () => {
    fs.mkdirSync(path.join(app.folders.screenshots, 'sub'), { recursive: true });
    const png = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
      'base64',
    );
    fs.writeFileSync(path.join(app.folders.screenshots, 'shot.png'), png);
    fs.writeFileSync(path.join(app.folders.screenshots, 'sub', 'inner.png'), png);
    fs.writeFileSync(path.join(app.folders.dataHome, 'outside.png'), png);
    const load = (file) =>
      app.driver.executeAsyncScript(
        function (file, done) {
          const image = new Image();
          image.onload = () => done('loaded');
          image.onerror = () => done('refused');
          image.src = 'asset://localhost/' + encodeURIComponent(file);
        },
        file,
      );
    assert.equal(await load(path.join(app.folders.screenshots, 'shot.png')), 'loaded');
    assert.equal(await load(path.join(app.folders.screenshots, 'sub', 'inner.png')), 'refused');
    assert.equal(await load(path.join(app.folders.screenshots, '..', 'outside.png')), 'refused');
    assert.equal(await load(path.join(app.folders.dataHome, 'outside.png')), 'refused');
  });

  test('while a 1 GiB file named like a screenshot loads, commands still answer', async () => {
    const big = path.join(app.folders.screenshots, 'big.png');
    fs.writeFileSync(big, '');
    fs.truncateSync(big, 1024 ** 3); // sparse: no disk, but every byte is read
    try {
      await app.driver.executeScript(function (src) {
        const image = new Image();
        image.src = src;
        window.__bigImage = image;
      }, 'asset://localhost/' + encodeURIComponent(big));
      for (let i = 0; i < 5; i += 1) {
        const started = Date.now();
        assert.deepEqual(await invoke(app.driver, 'get_screenshot_shortcut'), { ok: true, value: 'Command+Control+A' });
        // A generous bound: a page held up by the file answers nothing for tens of seconds.
        assert.ok(Date.now() - started < 5000, `answered after ${Date.now() - started} ms`);
        await sleep(300);
      }
    } finally {
      await app.driver.executeScript('if (window.__bigImage) window.__bigImage.src = ""');
      fs.rmSync(big, { force: true });
    }
  });

  test("a double click on a page's drag region maximizes the window, a second one restores it", async () => {
    const [id] = findWindows(x.display, '^Notewick$').filter((w) => windowInfo(x.display, w).mapped);
    const maximized = () => /_NET_WM_STATE_MAXIMIZED_VERT/.test(xprop(x.display, ['-id', String(id), '_NET_WM_STATE']) ?? '');
    // The main view draws no title strip (the desktop's title bar is the one), but the shell still
    // moves the window from any element marked as a drag region.
    await app.driver.executeScript(`
      const strip = document.createElement('div');
      strip.setAttribute('data-notewick-drag-region', '');
      strip.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:32px;z-index:99999;';
      document.body.appendChild(strip);`);
    // Real X input. The page fills the window's content below the menu bar; the content may sit
    // inside a thin client-side frame (none while maximized).
    const doubleClick = async () => {
      const [cx, cy, innerWidth, innerHeight] = await app.driver.executeScript(
        "const r = document.querySelector('[data-notewick-drag-region]').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2, window.innerWidth, window.innerHeight]",
      );
      const info = windowInfo(x.display, id);
      const border = (info.width - innerWidth) / 2;
      const pageTop = info.y + info.height - border - innerHeight;
      const [px, py] = [Math.round(info.x + border + cx), Math.round(pageTop + cy)];
      // A first click on an inactive window only activates it.
      xdotool(x.display, ['mousemove', String(px), String(py), 'click', '1', 'sleep', '0.6', 'click', '--repeat', '2', '--delay', '80', '1']);
    };
    await doubleClick();
    await waitFor(maximized, { what: 'maximized' });
    await sleep(500);
    await doubleClick();
    await waitFor(() => !maximized(), { what: 'restored' });
  });

  test('with the log filter unset, standard error holds no log line', async () => {
    await invoke(app.driver, 'generate_questions_from_text', { apiKey: 'k', model: 'm', prompt: 'p', text: 't' });
    assert.deepEqual(logLines(app.logs.stderr), []);
  });
});

test('without a display the process ends with a clear message and a non-zero status', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(BINARY, [], { env, encoding: 'utf8', timeout: 30000 });
  assert.notEqual(result.status, 0);
  assert.equal(result.signal, null);
  assert.match(result.stderr, /^Notewick: running the application failed: cannot open display/m);
});
