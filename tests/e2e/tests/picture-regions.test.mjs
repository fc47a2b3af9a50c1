// Picture regions on the real binary: a fake answer marks two parts of the screenshot with
// data-crop and names one picture on the web; the preview shows the two crops (their pixels read
// in the preview and counted on screen) and a grey box for the remote one, in every stack; the
// score is taken with the crops and with placeholders; an export writes the crops beside the page
// (Chromium draws them from there).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { startFakeOpenAI } from '../../fake_openai/server.mjs';
import { appFolders, findWindows, invoke, js, launchApp, panelShown, startXvfb, tempDir, waitFor, windowInfo, withTimeout } from '../harness.mjs';

const SCREENSHOT_NAME = '2024-07-02_09-00-00.png';
// Two parts of the screenshot in colours found nowhere else in the window.
const LOGO = { box: [20, 16, 80, 60], colour: [201, 31, 107] };
const PHOTO = { box: [200, 100, 120, 80], colour: [17, 143, 61] };
const crop = ({ box }) => box.join(',');

// The same picture in each stack: the marked logo (with the address the model made up), the marked
// photo, then a picture on the web that nothing marks.
const HTML_PICTURES =
  `<img id="logo" data-crop="${crop(LOGO)}" src="https://placehold.co/80x60" alt="Logo" width="80" height="60" style="display:block">` +
  `<img id="photo" data-crop="${crop(PHOTO)}" alt="Photo" width="120" height="80" style="display:block">` +
  '<img id="remote" src="https://example.com/hero.png" alt="Hero" width="50" height="40" style="display:block">';
const JSX_PICTURES =
  `<img id="logo" data-crop="${crop(LOGO)}" src={logo} alt="Logo" width="80" height="60" style={{ display: 'block' }} />` +
  `<img id="photo" data-crop="${crop(PHOTO)}" alt="Photo" width="120" height="80" style={{ display: 'block' }} />` +
  '<img id="remote" src="https://example.com/hero.png" alt="Hero" width="50" height="40" style={{ display: "block" }} />';
const ANSWERS = {
  'html-tailwind': `<div class="p-0">${HTML_PICTURES}</div>`,
  'html-css': `<style>body { margin: 0 }</style>\n<div>${HTML_PICTURES}</div>`,
  'react-tailwind': `const logo = 'https://placehold.co/80x60';\n\nexport default function Page() {\n  return <div>${JSX_PICTURES}</div>;\n}\n`,
  'vue-tailwind': `<template>\n  <div>${HTML_PICTURES.replace('src="https://placehold.co/80x60"', ':src="logo"')}</div>\n</template>\n\n<script setup>\nconst logo = 'https://placehold.co/80x60';\n</script>\n`,
  'svelte-tailwind': `<script>\n  const logo = 'https://placehold.co/80x60';\n</script>\n\n<div>${HTML_PICTURES.replace('src="https://placehold.co/80x60"', 'src={logo}')}</div>\n`,
};

const encoded = (markup) => Buffer.from(markup, 'utf8').toString('base64url');

function writeScreenshot(file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const rectangle = ({ box: [x, y, w, h], colour }) => ['-fill', `rgb(${colour.join(',')})`, '-draw', `rectangle ${x},${y} ${x + w - 1},${y + h - 1}`];
  execFileSync('convert', ['-size', '400x240', 'xc:white', ...rectangle(LOGO), ...rectangle(PHOTO), `PNG32:${file}`]);
}

function grabScreen(x) {
  return execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], { env: { ...process.env, ...x.env }, maxBuffer: 64 * 1024 * 1024, timeout: 15000 });
}

function countPixels(rgb, screenWidth, area, [r, g, b]) {
  let count = 0;
  for (let y = Math.max(0, area.y); y < area.y + area.height; y++) {
    for (let x = Math.max(0, area.x); x < Math.min(screenWidth, area.x + area.width); x++) {
      const i = (y * screenWidth + x) * 3;
      if (rgb[i] === r && rgb[i + 1] === g && rgb[i + 2] === b) count++;
    }
  }
  return count;
}

function pngPixel(file, x, y) {
  return [...execFileSync('convert', [file, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'rgb:-'])];
}

function pngSize(file) {
  return execFileSync('identify', ['-format', '%wx%h', file], { encoding: 'utf8' });
}

async function inPreview(driver, script) {
  const reply = await invoke(driver, 'evaluate_in_preview', { script }, 15000);
  if (!reply.ok) throw new Error(`in the preview: ${reply.value}`);
  return reply.value;
}

// What each picture in the preview is: its size as loaded, the colour at its middle (drawn on a
// canvas: the crops come from the document's own address), and whether it is the grey placeholder.
const PICTURES_SEEN = `
  const seen = {};
  for (const id of ['logo', 'photo', 'remote']) {
    const picture = document.getElementById(id);
    if (!picture || !picture.complete || picture.naturalWidth === 0) return null;
    const canvas = document.createElement('canvas');
    canvas.width = picture.naturalWidth;
    canvas.height = picture.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0);
    const middle = [...context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data].slice(0, 3);
    seen[id] = { size: picture.naturalWidth + 'x' + picture.naturalHeight, middle, placeholder: picture.src.startsWith('data:image/svg') };
  }
  return seen;`;

const picturesSeen = (driver) => inPreview(driver, PICTURES_SEEN).catch(() => null);

const editorText = (driver) => js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText : null");

function assertCropsAndPlaceholder(seen, what) {
  assert.deepEqual(seen.logo, { size: '80x60', middle: LOGO.colour, placeholder: false }, what);
  assert.deepEqual(seen.photo, { size: '120x80', middle: PHOTO.colour, placeholder: false }, what);
  assert.equal(seen.remote.placeholder, true, `${what}: the remote picture is a placeholder`);
  assert.equal(seen.remote.size, '50x40', what);
}

describe('picture regions', () => {
  let x;
  let fake;
  let app;
  let screenshot;
  const out = path.join(tempDir(), 'exported.html');

  before(async () => {
    x = await startXvfb();
    await x.startWindowManager();
    fake = await startFakeOpenAI();
    const folders = appFolders();
    screenshot = path.join(folders.screenshots, SCREENSHOT_NAME);
    writeScreenshot(screenshot);
    app = await launchApp({ x, folders, env: { OPENAI_BASE_URL: fake.baseUrl('stream-markup', encoded(ANSWERS['html-tailwind'])), NOTEWICK_TEST_SAVE_PATH: out } });
  });

  after(async () => {
    await app?.quit();
    await fake?.close();
    await x?.stop();
  });

  test('a generated answer is previewed with the crops of its two regions and a grey box for the remote picture', async () => {
    const { driver } = app;
    await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button'))).length > 0, { what: 'listed screenshot' });
    await withTimeout(driver.findElement(By.css('.screenshot-list button')).click(), 10000, 'click list entry');
    await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel' });
    await withTimeout(driver.findElement(By.css('.preview-actions button[type="submit"]')).click(), 10000, 'Generate');
    await waitFor(async () => (await editorText(driver))?.includes('data-crop'), { timeout: 20000, what: 'code in the editor' });

    // The request asked for regions in the picture's pixels.
    const request = fake.requests.find((r) => r.path.endsWith('/chat/completions'));
    assert.match(request.body, /The picture is 400 x 240 pixels\..*data-crop=/);
    // The code keeps the marks as the model wrote them.
    assert.equal((await editorText(driver)).trim(), ANSWERS['html-tailwind']);

    const seen = await waitFor(() => picturesSeen(driver), { timeout: 15000, what: 'the pictures loaded in the preview' });
    assertCropsAndPlaceholder(seen, 'the preview');
    // On screen: each crop's colour fills its own size in the preview (the right half of the
    // window: the list's thumbnail shows the same colours on the left).
    const [id] = findWindows(x.display, '^Notewick$').filter((w) => windowInfo(x.display, w).mapped);
    const frame = windowInfo(x.display, id);
    const area = { ...frame, x: frame.x + Math.floor(frame.width / 2), width: Math.ceil(frame.width / 2) };
    let counts = [];
    await waitFor(
      () => {
        const rgb = grabScreen(x);
        counts = [countPixels(rgb, x.width, area, LOGO.colour), countPixels(rgb, x.width, area, PHOTO.colour)];
        return counts[0] === 80 * 60 && counts[1] === 120 * 80;
      },
      { timeout: 15000, interval: 300, what: 'both crops on screen' },
    ).catch((error) => {
      throw new Error(`${error.message}: ${counts}`);
    });
    // A picture to look at (kept in docs/pictures when asked), not a check.
    const grab = path.join(tempDir(), 'picture-regions.png');
    execFileSync('import', ['-window', 'root', grab], { env: { ...process.env, ...x.env } });
    if (process.env.NOTEWICK_KEEP_PICTURES) fs.copyFileSync(grab, path.join(process.env.NOTEWICK_KEEP_PICTURES, 'picture-regions.png'));
  });

  test('every stack fills the regions the same way', async () => {
    const { driver } = app;
    for (const [stack, markup] of Object.entries(ANSWERS)) {
      assert.deepEqual(await invoke(driver, 'load_preview', { markup: `${markup}\n`, stack, filePath: screenshot }), { ok: true, value: null });
      const seen = await waitFor(() => picturesSeen(driver), { timeout: 15000, what: `the pictures of ${stack}` });
      assertCropsAndPlaceholder(seen, stack);
    }
    // Without the screenshot named, nothing is cut: the regions are placeholders too.
    assert.deepEqual(await invoke(driver, 'load_preview', { markup: ANSWERS['html-tailwind'] }), { ok: true, value: null });
    const unnamed = await waitFor(() => picturesSeen(driver), { timeout: 15000, what: 'the pictures without a screenshot' });
    assert.equal(unnamed.logo.placeholder, true);
    assert.equal(unnamed.photo.placeholder, true);
  });

  test('the score sees the crops: higher than with placeholders in their place', async () => {
    const { driver } = app;
    const withCrops = await invoke(driver, 'score_markup', { filePath: screenshot, markup: ANSWERS['html-tailwind'] }, 60000);
    assert.equal(withCrops.ok, true, JSON.stringify(withCrops.value));
    const render = path.join(tempDir(), 'render.png');
    fs.writeFileSync(render, Buffer.from(withCrops.value.render.split(',')[1], 'base64'));
    assert.deepEqual(pngPixel(render, 40, 30), LOGO.colour, 'the render holds the crop');
    const placeholders = ANSWERS['html-tailwind'].replaceAll(/ data-crop="[^"]*"/g, '');
    const without = await invoke(driver, 'score_markup', { filePath: screenshot, markup: placeholders }, 60000);
    assert.equal(without.ok, true, JSON.stringify(without.value));
    console.log(`score with crops ${withCrops.value.score}, with placeholders ${without.value.score}`);
    assert.ok(withCrops.value.score > without.value.score, `${withCrops.value.score} > ${without.value.score}`);
  });

  test('an export writes the crops beside the page', async () => {
    const { driver } = app;
    const exported = await invoke(driver, 'export_result', { markup: ANSWERS['html-tailwind'], suggestedName: 'shot.png', filePath: screenshot }, 60000);
    assert.deepEqual(exported, { ok: true, value: out });
    const folder = path.join(path.dirname(out), 'exported-pictures');
    assert.deepEqual(fs.readdirSync(folder).sort(), ['picture-1.png', 'picture-2.png']);
    assert.equal(pngSize(path.join(folder, 'picture-1.png')), '80x60');
    assert.deepEqual(pngPixel(path.join(folder, 'picture-2.png'), 60, 40), PHOTO.colour);
    const page = fs.readFileSync(out, 'utf8');
    assert.ok(page.includes('<img src="exported-pictures/picture-1.png" id="logo" data-crop="20,16,80,60"  alt="Logo"'), 'the first crop named');
    assert.ok(page.includes('<img src="exported-pictures/picture-2.png" id="photo"'), 'the second crop named');
    assert.ok(page.includes('src="https://example.com/hero.png"'), 'the remote picture stays as written');
    // Chromium opens the page from the disk and draws the crops from beside it.
    const shot = path.join(tempDir(), 'exported-render.png');
    execFileSync(
      'chromium',
      ['--headless', '--no-sandbox', '--disable-gpu', `--user-data-dir=${tempDir()}`, '--window-size=400,300', `--screenshot=${shot}`, `file://${out}`],
      { stdio: 'ignore', timeout: 60000 },
    );
    assert.deepEqual(pngPixel(shot, 40, 30), LOGO.colour, 'the first crop on the exported page');
    assert.deepEqual(pngPixel(shot, 60, 60 + 40), PHOTO.colour, 'the second crop under it');
  });
});
