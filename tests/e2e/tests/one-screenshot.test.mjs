// One screenshot in view, on the real binary: a capture made while a result is shown opens on
// itself ready to generate, and its answer lands beside its own picture; an edit is kept as a
// version of its own, so the answer stays reachable, also after a restart, where Undo stops at
// the text that opened.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { drag, newScreenshot, overlayHidden, overlayPageReady, overlayShown, pressShortcut, screenshots } from '../capture-support.mjs';
import { appFolders, js, launchApp, panelShown, sleep, startXvfb, waitFor, withTimeout } from '../harness.mjs';
import { startQueuedService } from '../queued-service.mjs';

const skip = process.env.NOTEWICK_TEST_SECRET_SERVICE
  ? false
  : 'needs the throw-away secret service (source tests/support/start-secret-service.sh in a dbus-run-session)';

const SHOT_NAME = '2024-07-01_12-00-00.png';
const FIRST = '<p class="p-4 text-2xl">First screenshot</p>';
const SECOND = '<p class="p-4 text-2xl">Second screenshot</p>';


const editorText = (driver) => js(driver, "const c = document.querySelector('.cm-content'); return c ? c.innerText.trim() : null");
const comparePicture = (driver) => js(driver, "const i = document.querySelector('img[alt=\"Screenshot\"]'); return i && i.getAttribute('src')");
const versionLabels = (driver) =>
  js(driver, "return [...document.querySelectorAll('.results-versions button')].map((b) => b.textContent)");
const pictureOf = (file) => 'asset://localhost/' + encodeURIComponent(file);

async function click(driver, name) {
  const button = await waitFor(async () => (await driver.findElements(By.xpath(`//button[normalize-space()='${name}']`)))[0], {
    what: `button ${name}`,
  });
  await withTimeout(button.click(), 10000, `click ${name}`);
}

async function pressOnPage(driver, key) {
  await withTimeout(driver.findElement(By.css('body')).sendKeys(key), 10000, 'key press');
}

// Clicks at the start of the editor's first line, so the keys go to the editor.
async function clickIntoEditor(driver) {
  const rect = await js(driver, "return document.querySelector('.cm-content').getBoundingClientRect().toJSON()");
  await withTimeout(driver.actions().move({ origin: 'viewport', x: Math.round(rect.x + 4), y: Math.round(rect.y + 8) }).click().perform(), 10000, 'click into the editor');
}

// The window has painted what the page shows by the time the grab is taken.
async function grab(x, file) {
  await sleep(800);
  execFileSync('import', ['-window', 'root', file], { env: { ...process.env, ...x.env }, timeout: 15000 });
}

describe('one screenshot in view', { skip }, () => {
  let x;
  let service;
  let app;
  const folders = appFolders();
  const first = path.join(folders.screenshots, SHOT_NAME);
  const versionsFile = (shot) => path.join(folders.dataHome, 'io.notewick.Notewick', 'results', `${path.basename(shot)}.versions.json`);
  const keep = process.env.NOTEWICK_E2E_PICTURES;
  let second;

  const start = () => launchApp({ x, folders, env: { OPENAI_BASE_URL: service.baseUrl, NOTEWICK_VISION_MODEL: 'fake-vision' } });

  before(async () => {
    fs.mkdirSync(folders.screenshots, { recursive: true });
    execFileSync('convert', ['-size', '320x200', 'xc:#2a9d8f', `PNG32:${first}`]);
    x = await startXvfb();
    await x.startWindowManager();
    service = await startQueuedService();
    app = await start();
  });

  after(async () => {
    await app?.quit();
    await service?.close();
    await x?.stop();
    fs.rmSync(folders.base, { recursive: true, force: true });
  });

  test('a capture made while a result is shown opens on itself, ready to generate; its answer lands beside its own picture', async () => {
    const { driver } = app;
    service.answerWith(FIRST, SECOND);
    // A loopback service needs no key: the start shows the results panel, saying what to do first.
    await waitFor(async () => /to take screenshot/.test(await js(driver, 'return document.body.innerText')), { what: 'the capture hint' });
    if (keep) await grab(x, path.join(keep, 'empty-start.png'));
    const entry = await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button')))[0], { what: 'list entry' });
    await withTimeout(entry.click(), 10000, 'choose the screenshot');
    await click(driver, 'Generate code from screenshot [↩]');
    await waitFor(
      async () => {
        const text = await editorText(driver);
        if (text === FIRST) return true;
        throw new Error(`panel ${await panelShown(driver)}, editor ${JSON.stringify(text)}, ${service.requests.length} requests`);
      },
      { timeout: 30000, what: 'the first answer' },
    );

    const known = new Set(screenshots(folders));
    await sleep(1100); // capture names have a resolution of one second
    await pressShortcut(x);
    await overlayShown(x);
    await overlayPageReady(app);
    drag(x, { x: 100, y: 100 }, { x: 420, y: 300 });
    second = await newScreenshot(app, known);
    await overlayHidden(x);
    await waitFor(async () => (await panelShown(driver)) === 'screenshot-preview', { what: 'the preview of the capture' });
    const shown = await js(driver, "const i = document.querySelector('.preview-panel img'); return i && i.getAttribute('src')");
    assert.equal(shown, pictureOf(second));
    assert.equal(await editorText(driver), null, 'no editor with the first screenshot\'s code');
    if (keep) await grab(x, path.join(keep, 'capture-opens-on-itself.png'));

    await pressOnPage(driver, Key.ENTER);
    await waitFor(async () => (await editorText(driver)) === SECOND, { timeout: 30000, what: 'the second answer' });
    assert.equal(await comparePicture(driver), pictureOf(second));
    assert.equal(service.requests.length, 2);
  });

  test('an edit is kept as a version of its own; the answer stays as it was kept', async () => {
    const { driver } = app;
    await clickIntoEditor(driver);
    await withTimeout(driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).sendKeys('<!-- mine -->').perform(), 10000, 'typing');
    const edited = '<!-- mine -->' + SECOND;
    await waitFor(
      () => {
        if (!fs.existsSync(versionsFile(second))) return false;
        const { versions, current } = JSON.parse(fs.readFileSync(versionsFile(second), 'utf8'));
        return versions.length === 2 && current === 2 && versions[1].markup === edited && versions[1].edited === true;
      },
      { timeout: 10000, what: 'the edit kept as version 2' },
    );
    const { versions } = JSON.parse(fs.readFileSync(versionsFile(second), 'utf8'));
    assert.equal(versions[0].markup, SECOND);
    await waitFor(async () => (await versionLabels(driver))[0]?.startsWith('Version 2 · Edited'), { what: 'the Edited label' });
    if (keep) await grab(x, path.join(keep, 'edited-version.png'));
  });

  test('after a restart both versions are there, and Undo stops at the text that opened', async () => {
    await app.quit();
    app = await start();
    const { driver } = app;
    const entry = await waitFor(async () => (await driver.findElements(By.css('.screenshot-list button')))[0], { what: 'list entry' });
    await withTimeout(entry.click(), 10000, 'choose the capture');
    const edited = '<!-- mine -->' + SECOND;
    await waitFor(async () => (await editorText(driver)) === edited, { timeout: 15000, what: 'the edited result' });
    await waitFor(async () => (await versionLabels(driver)).length === 2, { what: 'both versions listed' });
    assert.match((await versionLabels(driver))[0], /^Version 2 · Edited.*\(current\)$/);
    await clickIntoEditor(driver);
    const undo = driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL);
    for (let i = 0; i < 3; i += 1) await withTimeout(undo.perform(), 10000, 'undo');
    await sleep(700); // past the pause after which an edit would be saved
    assert.equal(await editorText(driver), edited);
    assert.equal(fs.readFileSync(path.join(folders.dataHome, 'io.notewick.Notewick', 'results', `${path.basename(second)}.html`), 'utf8'), edited);
    const versionOne = await driver.findElement(By.xpath("//div[contains(@class,'results-versions')]/button[starts-with(normalize-space(),'Version 1')]"));
    await withTimeout(versionOne.click(), 10000, "restore version 1");
    await waitFor(async () => (await editorText(driver)) === SECOND, { timeout: 15000, what: 'version 1 restored' });
  });
});
