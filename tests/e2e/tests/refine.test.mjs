// Refine and result versions on the real binary: a generation against a chat service on loopback,
// its score, the compare view on screen, a refinement that sends the screenshot and the render,
// Keep and Discard, and restoring an earlier version.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { appFolders, findWindows, invoke, js, launchApp, restartApp, startXvfb, waitFor, windowInfo, withTimeout } from '../harness.mjs';
import { startQueuedService } from '../queued-service.mjs';

const skip = process.env.NOTEWICK_TEST_SECRET_SERVICE
  ? false
  : 'needs the throw-away secret service (source tests/support/start-secret-service.sh in a dbus-run-session)';

// The screenshot is this page as the app renders it: a blue block at the top left. The first
// answer puts a red block at the top right instead; the refined answer is the page itself.
const TARGET =
  '<div class="absolute bg-blue-600" style="left:20px;top:20px;width:160px;height:80px"></div>' +
  '<p class="absolute text-xl font-semibold" style="left:20px;top:150px">Target page</p>';
const FIRST = '<div class="absolute bg-red-500" style="left:260px;top:20px;width:160px;height:80px"></div>';
const DISCARDED = '<p class="p-4 text-3xl">Not kept</p>';
const BLUE_600 = [37, 99, 235];
const RED_500 = [239, 68, 68];
const halfOverWhite = (colour) => colour.map((c) => (c + 255) / 2);

const SHOT_NAME = '2024-07-01_12-00-00.png';


function pngOf(dataUrl) {
  assert.match(dataUrl, /^data:image\/png;base64,/);
  return Buffer.from(dataUrl.slice('data:image/png;base64,'.length), 'base64');
}

// The colour at a fraction of a PNG's width and height, as [r, g, b].
function pixelAt(png, dir, fx, fy) {
  const file = path.join(dir, `probe-${Math.random().toString(36).slice(2)}.png`);
  fs.writeFileSync(file, png);
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  const text = execFileSync('convert', [
    file, '-format', `%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]`,
    '-crop', `1x1+${Math.floor(width * fx)}+${Math.floor(height * fy)}`, 'info:',
  ]).toString();
  fs.rmSync(file);
  return text.trim().split(/\s+/).map(Number);
}

const near = (a, b, tolerance = 4) => a.every((value, i) => Math.abs(value - b[i]) <= tolerance);

// The whole X screen as raw 8-bit RGB.
function grabScreen(x) {
  return execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], {
    env: { ...process.env, ...x.env },
    maxBuffer: 64 * 1024 * 1024,
    timeout: 15000,
  });
}

function countNear(rgb, screenWidth, area, colour) {
  let count = 0;
  for (let y = Math.max(0, area.y); y < area.y + area.height; y++) {
    for (let x = Math.max(0, area.x); x < Math.min(screenWidth, area.x + area.width); x++) {
      const i = (y * screenWidth + x) * 3;
      if (near([rgb[i], rgb[i + 1], rgb[i + 2]], colour, 3)) count++;
    }
  }
  return count;
}

const bodyText = (driver) => js(driver, 'return document.body.innerText');
const editorText = (driver) =>
  js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText.trim() : null");
const versionLabels = (driver) =>
  js(driver, "return [...document.querySelectorAll('.results-versions button')].map((b) => b.textContent)");
const button = (driver, name) =>
  withTimeout(driver.findElement(By.xpath(`//button[normalize-space()=${JSON.stringify(name)}]`)), 10000, name);
const click = async (driver, name) => withTimeout((await button(driver, name)).click(), 10000, `click ${name}`);
const matchScore = async (driver) => {
  const found = (await bodyText(driver)).match(/Match (\d+)%/);
  return found ? Number(found[1]) : null;
};

describe('Refine and result versions', { skip }, () => {
  let x;
  let service;
  let app;
  const folders = appFolders();
  const shot = path.join(folders.screenshots, SHOT_NAME);
  const resultFile = path.join(folders.dataHome, 'io.notewick.Notewick', 'results', `${SHOT_NAME}.html`);
  // Pictures worth keeping for a person to look at (the render pairs and the screen grab).
  const keep = process.env.NOTEWICK_E2E_PICTURES;
  const keepPicture = (name, bytes) => keep && fs.writeFileSync(path.join(keep, name), bytes);
  let firstScore;

  before(async () => {
    fs.mkdirSync(folders.screenshots, { recursive: true });
    // A stand-in of the right size, listed at start; it becomes the rendered target below.
    execFileSync('convert', ['-size', '480x300', 'xc:white', `PNG32:${shot}`]);
    x = await startXvfb();
    await x.startWindowManager();
    service = await startQueuedService();
    app = await launchApp({ x, folders, env: { OPENAI_BASE_URL: service.baseUrl, NOTEWICK_VISION_MODEL: 'fake-vision' } });
    const target = await invoke(app.driver, 'score_markup', { filePath: shot, markup: TARGET });
    assert.equal(target.ok, true, JSON.stringify(target.value));
    fs.writeFileSync(shot, pngOf(target.value.render));
    keepPicture('target.png', pngOf(target.value.render));
  });

  after(async () => {
    await app?.quit();
    await service?.close();
    await x?.stop();
    fs.rmSync(folders.base, { recursive: true, force: true });
  });

  test('after a generation the score appears with the first version, and the compare view shows both pictures', async () => {
    const { driver } = app;
    service.answerWith(FIRST);
    await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button'))).length === 1, {
      what: 'listed screenshot',
    });
    await withTimeout(driver.findElement(By.css('.screenshot-list button')).click(), 10000, 'choose the screenshot');
    await click(driver, 'Generate code from screenshot [↩]');
    await waitFor(async () => (await editorText(driver)) === FIRST, { timeout: 30000, what: 'the answer in the editor' });
    firstScore = await waitFor(() => matchScore(driver), { timeout: 60000, interval: 200, what: 'Match score' });
    assert.ok(firstScore < 99, `a different page scored ${firstScore}`);
    // The score is kept with the version.
    await waitFor(async () => (await versionLabels(driver)).join() === `Version 1 · ${firstScore}% (current)`, {
      timeout: 20000,
      what: `version 1 with its score, saw ${JSON.stringify(await versionLabels(driver))}`,
    });
    assert.equal(fs.readFileSync(resultFile, 'utf8'), FIRST);

    await click(driver, 'Overlay');
    const slider = await driver.findElement(By.css('input[aria-label="Rendered page opacity"]'));
    assert.equal(await slider.getAttribute('value'), '50');
    // Wait for both pictures to be decoded before grabbing the screen.
    await waitFor(
      () => js(driver, "return [...document.querySelectorAll('.compare-stack img')].every((i) => i.complete && i.naturalWidth > 0)"),
      { what: 'compare pictures loaded' },
    );
    // Below the versions the panel holds "Change...", the tokens and the differences too: in an
    // 800 x 600 window the pictures are scrolled to, as a person scrolls to them.
    await js(driver, "document.querySelector('.compare-stack').scrollIntoView({ block: 'end' })");
    const [id] = await waitFor(() => findWindows(x.display, '^Notewick$').filter((w) => windowInfo(x.display, w).mapped), {
      what: 'main window',
    });
    const area = windowInfo(x.display, id);
    // At the midpoint each picture shows through the other: the screenshot's blue block and the
    // render's red block, each half over white. Neither colour is anywhere else in the window.
    const counts = await waitFor(
      () => {
        const rgb = grabScreen(x);
        const seen = {
          screenshot: countNear(rgb, x.width, area, halfOverWhite(BLUE_600)),
          render: countNear(rgb, x.width, area, halfOverWhite(RED_500)),
        };
        if (seen.screenshot > 2000 && seen.render > 2000) {
          if (keep) execFileSync('convert', ['-size', `${x.width}x${x.height}`, '-depth', '8', 'rgb:-', path.join(keep, 'compare-overlay.png')], { input: rgb });
          return seen;
        }
        return false;
      },
      { timeout: 15000, interval: 500, what: 'both pictures blended on screen' },
    );
    // Each is one block of 160 by 80 (a few pixels of another shade may come near the colour).
    assert.ok(counts.screenshot <= 1.05 * 160 * 80 && counts.render <= 1.05 * 160 * 80, JSON.stringify(counts));

    // The differences are listed; the one chosen is outlined over the screenshot, in its place.
    const missing = "Missing text: 'Target page'";
    await waitFor(async () => (await bodyText(driver)).includes(missing), { what: `"${missing}" listed` });
    await click(driver, missing);
    const outline = await waitFor(
      () => js(driver, "const o = document.querySelector('.compare-outline'); return o && [o.style.left, o.style.top]"),
      { what: 'the outline of the chosen difference' },
    );
    // The text sits at left 20, top 150 of the target (its box is read by OCR, and the outline
    // stands 3 px outside it: a few pixels either way).
    const [left, top] = outline.map((value) => Number.parseFloat(value));
    assert.ok(Math.abs(left - 20) <= 6 && Math.abs(top - 150) <= 10, JSON.stringify(outline));
    if (keep) {
      await js(driver, "document.querySelector('.compare-outline').scrollIntoView({ block: 'center' })");
      await new Promise((done) => setTimeout(done, 500));
      const rgb = grabScreen(x);
      execFileSync('convert', ['-size', `${x.width}x${x.height}`, '-depth', '8', 'rgb:-', path.join(keep, 'compare-difference.png')], { input: rgb });
    }
    await click(driver, missing);

    // "Match N%" opens its four parts.
    await withTimeout((await driver.findElement(By.css('.results-score-button'))).click(), 10000, 'open the parts');
    const parts = await waitFor(async () => (await bodyText(driver)).match(/Layout \d+% · Text \d+% · Colour \d+% · Picture \d+%/), {
      what: 'the four parts',
    });
    assert.ok(parts);
    if (keep) {
      await js(driver, 'window.scrollTo(0, 0)');
      const rgb = grabScreen(x);
      execFileSync('convert', ['-size', `${x.width}x${x.height}`, '-depth', '8', 'rgb:-', path.join(keep, 'match-parts.png')], { input: rgb });
    }
    await withTimeout((await driver.findElement(By.css('.results-score-button'))).click(), 10000, 'close the parts');
  });

  test('Refine sends the screenshot then the render, streams the new markup in and keeps it on Keep', async () => {
    const { driver } = app;
    service.answerWith(TARGET);
    const sent = service.requests.length;
    await click(driver, 'Refine');
    await waitFor(async () => (await editorText(driver)) === TARGET, { timeout: 60000, what: 'the refined markup' });
    assert.equal(service.requests.length, sent + 1);
    const parts = service.requests.at(-1).messages.at(-1).content;
    // The pictures before the words, as small vision models need them.
    assert.deepEqual(parts.map((part) => part.type), ['image_url', 'image_url', 'text']);
    assert.ok(parts[2].text.includes(FIRST), 'the instruction carries the current markup');
    // And what differs, as lines the model can act on, before the markup.
    const text = parts[2].text;
    assert.ok(text.indexOf("- Missing text: 'Target page' (in the screenshot at x ") < text.indexOf(FIRST), text);
    const [target, render] = parts.slice(0, 2).map((part) => pngOf(part.image_url.url));
    keepPicture('refine-sent-render.png', render);
    // The target has the blue block at the top left; the render, the red one at the top right.
    const topLeft = [100 / 480, 60 / 300];
    const topRight = [340 / 480, 60 / 300];
    assert.ok(near(pixelAt(target, folders.base, ...topLeft), BLUE_600), 'first image: the screenshot');
    assert.ok(near(pixelAt(render, folders.base, ...topRight), RED_500), 'second image: the render');
    assert.ok(near(pixelAt(render, folders.base, ...topLeft), [255, 255, 255]), 'second image: no blue block');

    // Not kept yet: the result on disk and the versions are as they were.
    await waitFor(async () => /Refined code/.test(await bodyText(driver)), { what: 'Keep or Discard' });
    const refinedScore = await waitFor(() => matchScore(driver), { timeout: 60000, interval: 200, what: 'refined score' });
    assert.ok(refinedScore > firstScore, `${refinedScore} after ${firstScore}`);
    assert.equal(fs.readFileSync(resultFile, 'utf8'), FIRST);
    assert.equal((await versionLabels(driver)).length, 1);

    await click(driver, 'Keep');
    await waitFor(
      async () =>
        (await versionLabels(driver)).join() === `Version 2 · ${refinedScore}% (current),Version 1 · ${firstScore}%`,
      { timeout: 20000, what: 'the new version listed with its score' },
    );
    assert.equal(fs.readFileSync(resultFile, 'utf8'), TARGET);
  });

  test('Discard puts back the markup the refinement started from', async () => {
    const { driver } = app;
    service.answerWith(DISCARDED);
    await click(driver, 'Refine');
    await waitFor(async () => (await editorText(driver)) === DISCARDED, { timeout: 60000, what: 'the refined markup' });
    await click(driver, 'Discard');
    assert.equal(await editorText(driver), TARGET);
    assert.equal((await versionLabels(driver)).length, 2);
    assert.equal(fs.readFileSync(resultFile, 'utf8'), TARGET);
  });

  test('restoring an earlier version brings back its markup and keeps the others', async () => {
    const { driver } = app;
    await withTimeout(
      driver.findElement(By.xpath("//div[contains(@class,'results-versions')]/button[starts-with(normalize-space(),'Version 1')]")).click(),
      10000,
      'restore version 1',
    );
    await waitFor(async () => (await editorText(driver)) === FIRST, { timeout: 20000, what: 'version 1 in the editor' });
    await waitFor(async () => (await versionLabels(driver))[1]?.endsWith('(current)'), { what: 'version 1 current' });
    assert.equal((await versionLabels(driver)).length, 2);
    assert.equal(fs.readFileSync(resultFile, 'utf8'), FIRST);
  });

  test('started again on the same folders, the versions, their scores and the current code are there', async () => {
    const labels = await versionLabels(app.driver);
    app = await restartApp(app, { x, env: { OPENAI_BASE_URL: service.baseUrl, NOTEWICK_VISION_MODEL: 'fake-vision' } });
    const { driver } = app;
    await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button'))).length === 1, { what: 'listed screenshot' });
    await withTimeout(driver.findElement(By.css('.screenshot-list button')).click(), 10000, 'choose the screenshot');
    await waitFor(async () => (await editorText(driver)) === FIRST, { timeout: 20000, what: 'the current version in the editor' });
    await waitFor(async () => (await versionLabels(driver)).join() === labels.join(), {
      what: `the versions ${JSON.stringify(labels)}, saw ${JSON.stringify(await versionLabels(driver))}`,
    });
  });
});
