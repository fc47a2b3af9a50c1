// A year of screenshots on the real binary: 2,000 files in the folder, the list scrolled to the
// oldest one, which opens when clicked; thumbnails come from the app's own cache.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { appFolders, cachedThumbnails, IDENTIFIER, launchApp, listedWithThumbnails, restartApp, screenPoint, sleep, startXvfb, waitFor, xdotool } from '../harness.mjs';

const COUNT = 2000;

// One picture written once, then hard-linked under every name: the listing and the thumbnails
// treat each name as its own screenshot. Times one second apart keep the order plain.
function fillFolder(folder) {
  fs.mkdirSync(folder, { recursive: true });
  const original = path.join(folder, '..', 'original.png');
  execFileSync('convert', ['-size', '1440x900', 'gradient:#264653-#e9c46a', `PNG24:${original}`]);
  const names = [];
  for (let i = 0; i < COUNT; i += 1) {
    const name = `2024-01-01_${String(i).padStart(5, '0')}.png`;
    const file = path.join(folder, name);
    fs.linkSync(original, file);
    names.push(file);
  }
  // Hard links share their times, so each name gets its own by a copy for the first and last.
  for (const file of [names[0], names[COUNT - 1]]) {
    fs.unlinkSync(file);
    fs.copyFileSync(original, file);
  }
  fs.utimesSync(names[0], 1_600_000_000, 1_600_000_000); // the oldest: the list's last row
  fs.utimesSync(names[COUNT - 1], 1_800_000_000, 1_800_000_000); // the newest: the first row
  return { oldest: names[0], newest: names[COUNT - 1] };
}

describe('a long screenshot list', () => {
  let x;
  let app;
  let shots;

  before(async () => {
    x = await startXvfb();
    const folders = appFolders();
    shots = fillFolder(folders.screenshots);
    app = await launchApp({ x, folders });
  });

  after(async () => {
    await app?.quit();
    await x?.stop();
  });

  test('scrolls to the oldest screenshot, which opens when clicked', async () => {
    const { driver } = app;
    const rowsInPage = () => driver.executeScript('return document.querySelectorAll(".screenshot-list li").length');
    await waitFor(async () => (await rowsInPage()) > 0, { timeout: 20000, what: 'the first rows' });
    const firstTitle = await driver.executeScript('return document.querySelector(".screenshot-list li button").title');
    assert.equal(firstTitle, shots.newest);
    assert.ok((await rowsInPage()) < 40, 'only the rows in view and a margin are in the page');

    // The first row's thumbnail arrives from the cache folder, fitted to the row.
    const firstThumbnail = async () =>
      driver.executeScript(`const img = document.querySelector('.screenshot-list li img');
        return img && img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null;`);
    const size = await waitFor(firstThumbnail, { timeout: 20000, what: 'the first thumbnail' });
    assert.ok(size[0] <= 184 * 4 && size[1] <= 120 * 4, `thumbnail ${size} is no full-size picture`);
    const cache = path.join(app.folders.cacheHome, IDENTIFIER, 'thumbnails');
    assert.ok(fs.readdirSync(cache).some((name) => name.endsWith('.png')), 'the thumbnail is cached');
    // Every row in the page draws its thumbnail before the list moves on, as a person looking at
    // the list sees them: the next start shows these rows from the cache. (On two busy cores the
    // list had scrolled on while most of them were still being made.)
    const inPage = await rowsInPage();
    await listedWithThumbnails(driver, inPage);
    // ... and the cache holds them before the list moves on (on two busy cores a restart still
    // found most of them missing after they had drawn).
    await waitFor(() => cachedThumbnails(app.folders).size >= inPage, { timeout: 20000, what: `${inPage} thumbnails in the cache` });

    await driver.executeScript('const list = document.querySelector(".screenshot-list"); list.scrollTop = list.scrollHeight;');
    const last = await waitFor(
      async () => {
        const buttons = await driver.findElements(By.css(`.screenshot-list button[title="${shots.oldest}"]`));
        return buttons[0];
      },
      { timeout: 10000, what: 'the last row' },
    );
    assert.ok((await rowsInPage()) < 40);
    await last.click();
    const opened = await waitFor(
      () =>
        driver.executeScript(`const img = document.querySelector('img[alt="Screenshot"]');
          return img && img.complete && img.naturalWidth > 0 ? img.getAttribute('src') : null;`),
      { timeout: 10000, what: 'the opened screenshot' },
    );
    assert.equal(opened, 'asset://localhost/' + encodeURIComponent(shots.oldest));
  });

  test('the picture under the pointer is drawn 1.5 times larger and the list does not scroll sideways', async () => {
    const { driver } = app;
    await driver.executeScript("document.querySelector('.screenshot-list').scrollTop = 0;");
    const row = await waitFor(
      () =>
        driver.executeScript(`return [...document.querySelectorAll('.screenshot-list li img')].find((img) => {
          const box = img.getBoundingClientRect();
          return img.complete && box.top >= 0 && box.bottom <= innerHeight;
        }) ?? null;`),
      { timeout: 10000, what: 'a picture in view' },
    );
    const look = () =>
      driver.executeScript(`const list = document.querySelector('.screenshot-list');
        const img = arguments[0];
        return { drawn: img.getBoundingClientRect().width, laid: img.offsetWidth, left: list.scrollLeft };`, row);
    // The real pointer over the picture, then the wheel turned sideways there (buttons 6 and 7).
    const at = await screenPoint(driver, x.display, row);
    xdotool(x.display, ['mousemove', String(at.x), String(at.y)]);
    // The zoom eases in over 0.15 s.
    await waitFor(async () => {
      const seen = await look();
      return seen.drawn > seen.laid * 1.45;
    }, { timeout: 5000, what: 'the picture drawn larger' });
    xdotool(x.display, ['click', '--repeat', '5', '7']);
    await sleep(500);
    assert.equal((await look()).left, 0, 'the list does not slide sideways under the larger picture');
    xdotool(x.display, ['mousemove', '5', '5']);
  });

  test('started again on the same folders, the list comes up on the newest with the cached thumbnails', async () => {
    const cached = cachedThumbnails(app.folders);
    app = await restartApp(app, { x });
    const shown = await listedWithThumbnails(app.driver, 3);
    assert.equal(shown[0], shots.newest);
    // The rows in view were shown in the first start too: their thumbnails come from the cache.
    const now = cachedThumbnails(app.folders);
    assert.deepEqual([...now.keys()].filter((name) => !cached.has(name)), [], 'thumbnails were made again, not served from the cache');
    for (const [name, inode] of cached) assert.equal(now.get(name), inode, `thumbnail ${name} was written again`);
  });
});
