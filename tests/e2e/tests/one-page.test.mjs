// Several screenshots into one page on the real binary: two screenshots of different widths are
// chosen together in the list (a click, then Ctrl+click), "Generate one page" sends both in order
// with words saying what they are, the answer is scored against each at its own width, and the
// preview is laid out at each width in turn (a breakpoint between them shows it); after a restart
// the result still knows both screenshots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { startFakeOpenAI } from '../../fake_openai/server.mjs';
import { IDENTIFIER, appFolders, invoke, js, launchApp, restartApp, sleep, startXvfb, tempDir, waitFor, withTimeout } from '../harness.mjs';

const WIDE = '2024-07-03_10-00-00.png';
const NARROW = '2024-07-03_09-00-00.png';
// Red below 300 px, blue from 300 px on.
const ANSWER = '<div id="probe" class="bg-red-500 min-[300px]:bg-blue-500 h-32">one page</div>';

const encoded = (markup) => Buffer.from(markup, 'utf8').toString('base64url');

function writeScreenshot(file, size) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('convert', ['-size', size, 'xc:white', `PNG32:${file}`]);
}

async function inPreview(driver, script) {
  const reply = await invoke(driver, 'evaluate_in_preview', { script }, 15000);
  if (!reply.ok) throw new Error(`in the preview: ${reply.value}`);
  return reply.value;
}

const previewLayout = (driver) =>
  inPreview(driver, "const p = document.getElementById('probe'); return p ? [window.innerWidth, getComputedStyle(p).backgroundColor] : null").catch(() => null);
const editorText = (driver) => js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText : null");
const widthButtons = (driver) =>
  js(driver, "return [...document.querySelectorAll('.page-widths button')].map((b) => b.textContent + (b.getAttribute('aria-pressed') === 'true' ? ' *' : ''))");

async function entry(driver, name) {
  return waitFor(
    async () => {
      for (const button of await driver.findElements(By.css('.screenshot-list button'))) {
        if ((await button.getAttribute('title')).endsWith(name)) return button;
      }
      return null;
    },
    { what: `the list entry ${name}` },
  );
}

async function clickWidth(driver, label) {
  const buttons = await driver.findElements(By.css('.page-widths button'));
  for (const button of buttons) {
    if ((await button.getText()).startsWith(label)) return withTimeout(button.click(), 10000, `click ${label}`);
  }
  throw new Error(`no button ${label}`);
}

describe('several screenshots into one page', () => {
  let x;
  let fake;
  let app;
  let folders;
  const env = () => ({ OPENAI_BASE_URL: fake.baseUrl('stream-markup', encoded(ANSWER)) });

  before(async () => {
    x = await startXvfb();
    await x.startWindowManager();
    fake = await startFakeOpenAI();
    folders = appFolders();
    writeScreenshot(path.join(folders.screenshots, WIDE), '400x240');
    writeScreenshot(path.join(folders.screenshots, NARROW), '200x300');
    app = await launchApp({ x, folders, env: env() });
  });

  after(async () => {
    await app?.quit();
    await fake?.close();
    await x?.stop();
  });

  test('two chosen in the list go in order, scored and previewed at each width', async () => {
    const { driver } = app;
    await withTimeout((await entry(driver, WIDE)).click(), 10000, 'click the wide screenshot');
    const placeOf = async (name) => JSON.stringify(await (await entry(driver, name)).getRect());
    const placeBefore = await placeOf(NARROW);
    await driver.actions().keyDown(Key.CONTROL).click(await entry(driver, NARROW)).keyUp(Key.CONTROL).perform();
    const bar = await waitFor(async () => (await driver.findElements(By.css('.one-page-bar')))[0], { what: 'the bar of screenshots chosen together' });
    assert.match(await bar.getText(), /2 chosen/);
    // The entries stay where they were when the bar comes: a third Ctrl+click lands where aimed.
    assert.equal(await placeOf(NARROW), placeBefore);
    assert.equal((await driver.findElements(By.css('.screenshot-entry.picked'))).length, 2);
    // The pointer off the list: the entry's tooltip would cover the picture.
    await driver.actions().move({ x: 500, y: 420 }).perform();
    await sleep(500); // drawn on screen
    const grab = path.join(tempDir(), 'one-page-chosen.png');
    execFileSync('import', ['-window', 'root', grab], { env: { ...process.env, ...x.env } });
    if (process.env.NOTEWICK_KEEP_PICTURES) fs.copyFileSync(grab, path.join(process.env.NOTEWICK_KEEP_PICTURES, 'one-page-chosen.png'));

    fake.reset();
    await withTimeout(driver.findElement(By.xpath("//button[text()='Generate one page']")).click(), 10000, 'Generate one page');
    await waitFor(async () => (await editorText(driver))?.includes('one page'), { timeout: 20000, what: 'the answer in the editor' });
    assert.equal((await driver.findElements(By.css('.one-page-bar'))).length, 0, 'the choice is done with');

    const request = fake.requests.find((r) => r.path.endsWith('/chat/completions'));
    const content = JSON.parse(request.body).messages[0].content;
    assert.deepEqual(content.map((part) => part.type), ['image_url', 'image_url', 'text']);
    // In the order chosen: the wide one first.
    const widthOf = (part) => Buffer.from(part.image_url.url.split(',')[1], 'base64').readUInt32BE(16);
    assert.deepEqual(content.slice(0, 2).map(widthOf), [400, 200]);
    assert.match(content[2].text, /The 2 pictures are the same page at different widths: picture 1 is 400 px wide, picture 2 is 200 px wide\./);

    // Scored against each at its own width.
    const labels = await waitFor(
      async () => {
        const shown = await widthButtons(driver);
        return shown.length === 3 && shown.every((label) => label === 'Fit *' || / · \d+%/.test(label)) && shown;
      },
      { timeout: 30000, what: 'a score for each width' },
    );
    assert.match(labels[1], /^400 px · \d+%$/);
    assert.match(labels[2], /^200 px · \d+%$/);

    await clickWidth(driver, '200 px');
    assert.deepEqual(await waitFor(async () => {
      const seen = await previewLayout(driver);
      return seen?.[0] === 200 && seen;
    }, { timeout: 15000, what: 'the preview at 200 px' }), [200, 'rgb(239, 68, 68)']);
    await clickWidth(driver, '400 px');
    assert.deepEqual(await waitFor(async () => {
      const seen = await previewLayout(driver);
      return seen?.[0] === 400 && seen;
    }, { timeout: 15000, what: 'the preview at 400 px' }), [400, 'rgb(59, 130, 246)']);
    const shown = path.join(tempDir(), 'one-page-widths.png');
    execFileSync('import', ['-window', 'root', shown], { env: { ...process.env, ...x.env } });
    if (process.env.NOTEWICK_KEEP_PICTURES) fs.copyFileSync(shown, path.join(process.env.NOTEWICK_KEEP_PICTURES, 'one-page-widths.png'));

    // Kept with the first screenshot, naming both.
    const kept = JSON.parse(fs.readFileSync(path.join(folders.dataHome, IDENTIFIER, 'results', `${WIDE}.pictures.json`), 'utf8'));
    assert.deepEqual(kept, { arrangement: 'widths', screenshots: [WIDE, NARROW] });
  });

  test('after a restart the result still knows both screenshots; one from its screenshot alone forgets them', async () => {
    app = await restartApp(app, { x, env: env() });
    const { driver } = app;
    await withTimeout((await entry(driver, WIDE)).click(), 10000, 'open the wide screenshot');
    await waitFor(async () => (await editorText(driver))?.includes('one page'), { what: 'the kept result' });
    await waitFor(async () => (await widthButtons(driver)).length === 3, { timeout: 15000, what: 'the widths after a restart' });

    // Generate on the screenshot alone: the result is of it alone again.
    await withTimeout(driver.findElement(By.css('body')).sendKeys('b'), 10000, 'back');
    await withTimeout(driver.findElement(By.css('.preview-actions button[type="submit"]')).click(), 10000, 'Generate');
    await waitFor(async () => !fs.existsSync(path.join(folders.dataHome, IDENTIFIER, 'results', `${WIDE}.pictures.json`)), {
      timeout: 20000,
      what: 'the one-page record gone',
    });
    await waitFor(async () => (await widthButtons(driver)).length === 0, { timeout: 15000, what: 'no widths for one screenshot' });
  });
});
