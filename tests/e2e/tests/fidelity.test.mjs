// The fidelity score on the real binary: the off-screen renderer beside the main window's own web
// context (both serve the notewick: scheme), the score through the bridge, and refused pages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appFolders, invoke, launchApp, listedWithThumbnails, restartApp, startXvfb } from '../harness.mjs';

const PAGE =
  '<div class="h-12 bg-slate-800 text-white flex items-center px-4 font-bold">Orders</div>' +
  '<div class="m-6 w-72 p-4 rounded-lg shadow border"><h2 class="text-lg font-semibold">New order</h2>' +
  '<button class="mt-3 px-4 py-2 bg-blue-600 text-white rounded">Save order</button></div>';

function pngOf(dataUrl) {
  assert.match(dataUrl, /^data:image\/png;base64,/);
  return Buffer.from(dataUrl.slice('data:image/png;base64,'.length), 'base64');
}

describe('fidelity score', () => {
  let x;
  let app;
  const folders = appFolders();
  const blank = path.join(folders.screenshots, '2024-06-01_09-00-00.png');
  const shot = path.join(folders.screenshots, '2024-06-01_10-00-00.png');

  before(async () => {
    fs.mkdirSync(folders.screenshots, { recursive: true });
    execFileSync('convert', ['-size', '480x300', 'xc:white', `PNG32:${blank}`]);
    x = await startXvfb();
    app = await launchApp({ x, folders });
  });

  after(async () => {
    await app?.quit();
    await x?.stop();
  });

  test('a page scores itself near 100, styled by Tailwind, at the screenshot size', async () => {
    // The render of the page against a blank picture becomes the screenshot of the page.
    const first = await invoke(app.driver, 'score_markup', { filePath: blank, markup: PAGE });
    assert.equal(first.ok, true, JSON.stringify(first.value));
    assert.equal(first.value.width, 480);
    assert.ok(first.value.score < 90, `a page against a blank picture scored ${first.value.score}`);
    fs.writeFileSync(shot, pngOf(first.value.render));
    // Tailwind ran: the header bar is slate-800, not unstyled white.
    const probe = execFileSync('convert', [shot, '-format', '%[pixel:p{2,2}]', 'info:']).toString();
    assert.match(probe, /srgba?\(30,41,59/, probe);

    const again = await invoke(app.driver, 'score_markup', { filePath: shot, markup: PAGE });
    assert.equal(again.ok, true, JSON.stringify(again.value));
    assert.ok(again.value.score >= 99, `scored ${again.value.score}`);
    assert.deepEqual([...pngOf(again.value.diff).subarray(1, 4)], [0x50, 0x4e, 0x47]);
  });

  test('refused pages answer with a reason and the window keeps answering', async () => {
    const huge = await invoke(app.driver, 'score_markup', { filePath: shot, markup: 'x'.repeat(5 * 1024 * 1024) });
    assert.equal(huge.ok, false);
    assert.match(huge.value, /too large/);
    const missing = await invoke(app.driver, 'score_markup', { filePath: shot + '.none', markup: PAGE });
    assert.equal(missing.ok, false);
    assert.match(missing.value, /cannot read the screenshot/);
    const started = Date.now();
    const stuck = invoke(app.driver, 'score_markup', { filePath: shot, markup: '<script>for (;;) {}</script>' });
    const leaving = invoke(app.driver, 'score_markup', { filePath: shot, markup: "<script>location.href = '/elsewhere'</script>" });
    // The main window answers while the stuck page waits for its time limit.
    const title = await app.driver.executeScript('return document.title');
    assert.ok(Date.now() - started < 5000, 'the window was held up');
    assert.equal(typeof title, 'string');
    const reply = await stuck;
    assert.equal(reply.ok, false);
    assert.match(reply.value, /did not settle/);
    const left = await leaving;
    assert.equal(left.ok, false);
    assert.match(left.value, /cannot render the markup: the page/);
    // The renderer serves the next page after both.
    const next = await invoke(app.driver, 'score_markup', { filePath: shot, markup: PAGE });
    assert.equal(next.ok, true, JSON.stringify(next.value));
  });

  test('started again on the same folders, it lists the screenshot the render became and scores it as before', async () => {
    app = await restartApp(app, { x });
    assert.deepEqual(await listedWithThumbnails(app.driver, 2), [shot, blank]);
    // Results opening start the renderer ahead of the score, which comes while it is still starting.
    const [opened, again] = await Promise.all([
      invoke(app.driver, 'set_results_open', { open: true }),
      invoke(app.driver, 'score_markup', { filePath: shot, markup: PAGE }),
    ]);
    assert.equal(opened.ok, true, JSON.stringify(opened.value));
    assert.equal(again.ok, true, JSON.stringify(again.value));
    assert.ok(again.value.score >= 99, `scored ${again.value.score}`);
  });
});
