// Output stacks on the real binary: for each stack a fake answer in it is generated, previewed
// (a known colour read in the preview and counted on screen), scored and exported (HTML stacks as
// a page, component stacks as a Vite project that npm installs and builds, each rendered by
// Chromium); a compile error shows as a notice in place of the component; a conversion asks for
// the code on screen in another stack and keeps the answer as a new version, there after a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { Select } from 'selenium-webdriver/lib/select.js';
import { startFakeOpenAI } from '../../fake_openai/server.mjs';
import { appFolders, findWindows, invoke, js, launchApp, panelShown, startXvfb, tempDir, waitFor, windowInfo, withTimeout } from '../harness.mjs';

const RED_500 = [239, 68, 68];
const SCREENSHOT_NAME = '2024-07-01_10-00-00.png';

// Each stack's answer draws a 256 x 128 red box with the id "probe".
const ANSWERS = {
  'html-tailwind': '<div id="probe" class="bg-red-500 w-64 h-32"></div>',
  'html-css': '<style>#probe { background: #ef4444; width: 256px; height: 128px; }</style>\n<div id="probe"></div>',
  'react-tailwind':
    "import { useState } from 'react';\n\nexport default function Box() {\n  const [label] = useState('');\n" +
    '  return <div id="probe" className="bg-red-500 w-64 h-32">{label}</div>;\n}\n',
  // Its red comes from a scoped style: the rule reaches the component's own element only when
  // the template's elements carry the style's scope.
  'vue-tailwind':
    '<script setup>\nimport { ref } from "vue";\nconst label = ref("");\n</script>\n\n<template>\n' +
    '  <div id="probe" class="box w-64 h-32">{{ label }}</div>\n</template>\n\n' +
    '<style scoped>\n.box { background: #ef4444; }\n</style>\n',
  'svelte-tailwind': '<script>\n  let label = "";\n</script>\n\n<div id="probe" class="bg-red-500 w-64 h-32">{label}</div>\n',
};
// A fault on line 3 of each component stack's code.
const BROKEN = {
  'react-tailwind': 'export default function Box() {\n  return (\n    <div id="probe" <span>\n  );\n}\n',
  'vue-tailwind': '<template>\n  <div>\n    <p>open</span>\n  </div>\n</template>\n',
  'svelte-tailwind': '<div>\n  <p>\n  </span>\n</div>\n',
};
const COMPONENT_STACKS = Object.keys(BROKEN);

const encoded = (markup) => Buffer.from(markup, 'utf8').toString('base64url');

function writeScreenshot(file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('convert', ['-size', '400x240', 'xc:white', `PNG32:${file}`]);
}

function grabScreen(x) {
  return execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], {
    env: { ...process.env, ...x.env },
    maxBuffer: 64 * 1024 * 1024,
    timeout: 15000,
  });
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

async function inPreview(driver, script) {
  const reply = await invoke(driver, 'evaluate_in_preview', { script }, 15000);
  if (!reply.ok) throw new Error(`in the preview: ${reply.value}`);
  return reply.value;
}

const probeBackground = (driver) =>
  inPreview(driver, "const p = document.getElementById('probe'); return p ? getComputedStyle(p).backgroundColor : null").catch(
    () => null,
  );
const editorText = (driver) => js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText : null");

// Red pixels of the preview on screen, inside the main window.
async function redOnScreen(x) {
  const [id] = await waitFor(() => findWindows(x.display, '^Notewick$').filter((w) => windowInfo(x.display, w).mapped), {
    what: 'main window',
  });
  const area = windowInfo(x.display, id);
  return waitFor(
    () => {
      const count = countPixels(grabScreen(x), x.width, area, RED_500);
      return count > 20000 && count;
    },
    { timeout: 15000, interval: 300, what: 'red pixels on screen' },
  );
}

function pngPixel(file, x, y) {
  return [...execFileSync('convert', [file, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'rgb:-'])];
}

// Chromium's picture of a page on disk, and the colour at the middle of the probe.
function chromiumProbe(file) {
  const shot = path.join(tempDir(), 'rendered.png');
  execFileSync(
    'chromium',
    ['--headless', '--no-sandbox', '--disable-gpu', `--user-data-dir=${tempDir()}`, '--allow-file-access-from-files',
      '--window-size=400,240', `--screenshot=${shot}`, `file://${file}`],
    { stdio: 'ignore', timeout: 60000 },
  );
  return pngPixel(shot, 128, 64);
}

async function openScreenshot(driver) {
  await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button'))).length > 0, { what: 'listed screenshot' });
  await withTimeout(driver.findElement(By.css('.screenshot-list button')).click(), 10000, 'click list entry');
}

async function generateIn(driver, stack) {
  await openScreenshot(driver);
  await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'preview panel' });
  const choice = new Select(await driver.findElement(By.css('.preview-actions select')));
  await withTimeout(choice.selectByValue(stack), 10000, 'choose the stack');
  await withTimeout(driver.findElement(By.css('.preview-actions button[type="submit"]')).click(), 10000, 'Generate');
  await waitFor(async () => (await editorText(driver))?.includes('probe'), { timeout: 20000, what: 'code in the editor' });
}

async function currentVersion(driver, screenshot) {
  const listed = await invoke(driver, 'list_result_versions', { filePath: screenshot });
  assert.equal(listed.ok, true, JSON.stringify(listed.value));
  return listed.value.find((version) => version.current);
}

describe('output stacks', () => {
  let x;
  let fake;
  const base = tempDir();

  before(async () => {
    x = await startXvfb();
    await x.startWindowManager();
    fake = await startFakeOpenAI();
  });

  after(async () => {
    await fake?.close();
    await x?.stop();
  });

  for (const [stack, answer] of Object.entries(ANSWERS)) {
    test(`${stack}: a fake answer is previewed, scored and exported`, async () => {
      const folders = appFolders(path.join(base, stack));
      const screenshot = path.join(folders.screenshots, SCREENSHOT_NAME);
      writeScreenshot(screenshot);
      // A page is a file that a browser opens by its suffix; a project is a folder.
      const out = path.join(tempDir(), COMPONENT_STACKS.includes(stack) ? `export-${stack}` : `export-${stack}.html`);
      const app = await launchApp({
        x,
        folders,
        env: { OPENAI_BASE_URL: fake.baseUrl('stream-markup', encoded(answer)), NOTEWICK_TEST_SAVE_PATH: out },
      });
      try {
        const { driver } = app;
        await generateIn(driver, stack);
        assert.equal((await editorText(driver)).trim(), answer.trim());
        await waitFor(async () => (await probeBackground(driver)) === 'rgb(239, 68, 68)', { timeout: 15000, what: 'red probe' });
        const red = await redOnScreen(x);
        assert.ok(red <= 256 * 128, `${red} red pixels`);

        // Scored as HTML is: the page scores the answer, recorded with the version of this stack.
        const version = await waitFor(
          async () => {
            const current = await currentVersion(driver, screenshot);
            return current?.score !== null && current;
          },
          { timeout: 20000, what: 'the score recorded' },
        );
        assert.equal(version.stack, stack);
        const scored = await invoke(driver, 'score_markup', { filePath: screenshot, markup: answer, stack });
        assert.equal(scored.ok, true, JSON.stringify(scored.value));
        const render = path.join(tempDir(), 'render.png');
        fs.writeFileSync(render, Buffer.from(scored.value.render.split(',')[1], 'base64'));
        assert.deepEqual(pngPixel(render, 128, 64), RED_500, 'the render is the mounted component');

        const exported = await invoke(driver, 'export_result', { markup: answer, suggestedName: 'shot.png', stack }, 60000);
        assert.deepEqual(exported, { ok: true, value: out });
      } finally {
        await app.quit();
      }
      if (!COMPONENT_STACKS.includes(stack)) {
        assert.deepEqual(chromiumProbe(out), RED_500);
        return;
      }
      const npm = (...args) => execFileSync('npm', args, { cwd: out, stdio: 'pipe', timeout: 300000, env: { ...process.env, npm_config_fund: 'false', npm_config_audit: 'false' } });
      const manifest = JSON.parse(fs.readFileSync(path.join(out, 'package.json'), 'utf8'));
      for (const version of Object.values({ ...manifest.dependencies, ...manifest.devDependencies })) {
        assert.match(version, /^\d+\.\d+\.\d+$/, 'versions are pinned');
      }
      npm('install', '--no-audit', '--no-fund', '--loglevel=error');
      npm('run', 'build');
      assert.deepEqual(chromiumProbe(path.join(out, 'dist', 'index.html')), RED_500);
    });
  }

  test('a compile error shows as a notice with its line in place of the component', async () => {
    const folders = appFolders(path.join(base, 'broken'));
    writeScreenshot(path.join(folders.screenshots, SCREENSHOT_NAME));
    const env = { OPENAI_BASE_URL: fake.baseUrl('stream-markup', encoded(BROKEN['react-tailwind'])) };
    const app = await launchApp({ x, folders, env });
    try {
      const { driver } = app;
      // A broken answer on screen: the notice stands where the component would.
      await generateIn(driver, 'react-tailwind');
      await waitFor(
        () => inPreview(driver, "return document.getElementById('nw-component-error') !== null").catch(() => false),
        { timeout: 15000, what: 'the notice on screen' },
      );
      // On screen, not a blank pane: the notice's background is there.
      await waitFor(() => countPixels(grabScreen(x), x.width, { x: 0, y: 0, width: x.width, height: x.height }, [254, 242, 242]) > 2000, {
        timeout: 15000,
        interval: 300,
        what: 'the notice on screen',
      });
      for (const [stack, code] of Object.entries(BROKEN)) {
        assert.deepEqual(await invoke(driver, 'load_preview', { markup: code, stack }), { ok: true, value: null });
        const notice = await waitFor(
          () => inPreview(driver, "const n = document.getElementById('nw-component-error'); return n ? n.innerText : null").catch(() => null),
          { timeout: 15000, what: `the notice of ${stack}` },
        );
        assert.match(notice, /The component could not be compiled\s+Line 3: /, `${stack}: ${notice}`);
      }
    } finally {
      await app.quit();
    }
  });

  test('Convert to... asks for the code in another stack by text; the answer is a new version, there after a restart', async () => {
    const folders = appFolders(path.join(base, 'convert'));
    const screenshot = path.join(folders.screenshots, SCREENSHOT_NAME);
    writeScreenshot(screenshot);
    const react = ANSWERS['react-tailwind'];
    const env = { OPENAI_BASE_URL: fake.baseUrl('stream-markup', encoded(react)) };
    // An HTML result kept earlier: the page lists results when it starts.
    let app = await launchApp({ x, folders, env });
    try {
      const kept = await invoke(app.driver, 'add_result_version', { filePath: screenshot, markup: ANSWERS['html-tailwind'] });
      assert.equal(kept.ok, true, JSON.stringify(kept.value));
    } finally {
      await app.quit();
    }
    app = await launchApp({ x, folders, env });
    try {
      const { driver } = app;
      await openScreenshot(driver);
      await waitFor(async () => (await editorText(driver))?.includes('bg-red-500'), { what: 'the HTML result' });
      fake.reset();
      const choice = new Select(await driver.findElement(By.css('select.convert-choice')));
      await withTimeout(choice.selectByValue('react-tailwind'), 10000, 'Convert to React');
      await waitFor(async () => (await editorText(driver))?.includes('export default'), { timeout: 20000, what: 'converted code' });
      const request = fake.requests.find((r) => r.path.endsWith('/chat/completions'));
      assert.ok(request, 'the conversion was sent');
      const body = JSON.parse(request.body);
      assert.ok(!request.body.includes('image_url'), 'no picture is sent');
      assert.match(body.messages[0].content, /written as HTML \+ Tailwind\. Write it as React \+ Tailwind/);
      assert.equal(body.messages[1].content, ANSWERS['html-tailwind']);
      await waitFor(async () => (await currentVersion(driver, screenshot))?.stack === 'react-tailwind', { what: 'the new version' });
      await waitFor(async () => (await probeBackground(driver)) === 'rgb(239, 68, 68)', { timeout: 15000, what: 'mounted probe' });
    } finally {
      await app.quit();
    }
    app = await launchApp({ x, folders, env });
    try {
      const { driver } = app;
      const listed = await invoke(driver, 'list_result_versions', { filePath: screenshot });
      assert.deepEqual(listed.value.map((v) => [v.id, v.stack, v.current]), [[2, 'react-tailwind', true], [1, 'html-tailwind', false]]);
      await openScreenshot(driver);
      await waitFor(async () => (await editorText(driver))?.includes('export default'), { what: 'the React result after a restart' });
      await waitFor(async () => (await probeBackground(driver)) === 'rgb(239, 68, 68)', { timeout: 15000, what: 'mounted probe after a restart' });
      assert.equal(await js(driver, "return document.querySelector('select.convert-choice option[value=\"react-tailwind\"]')"), null);
    } finally {
      await app.quit();
    }
  });
});
