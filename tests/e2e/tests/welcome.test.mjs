// The first start: the welcome, the service choice with its presets and the model servers found on
// this machine, the model combo box, and settings that can always be put away.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { appFolders, IDENTIFIER, js, keepPicture, launchApp, panelShown, restartApp, startXvfb, waitFor, withTimeout } from '../harness.mjs';

const skip = process.env.NOTEWICK_TEST_SECRET_SERVICE
  ? false
  : 'needs the throw-away secret service (source tests/support/start-secret-service.sh in a dbus-run-session)';
const MODELS = ['text-only-7b', 'llava-fake:7b', 'qwen2.5-vl-fake'];

function clearStoredKey() {
  try {
    execFileSync('secret-tool', ['clear', 'application', IDENTIFIER], { stdio: 'ignore', timeout: 5000 });
  } catch {
    // nothing was stored
  }
}

// A model server on a port the system chose, so no other developer's server can be on it.
function startLocalService() {
  const server = http.createServer((request, response) => {
    if (request.url === '/v1/models') {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ object: 'list', data: MODELS.map((id) => ({ id, object: 'model' })) }));
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A port nothing listens on: taken from the system, then let go.
async function closedPort() {
  const server = await startLocalService();
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Select-all and delete, as a user clears a field (WebDriver's clear() fires no input event).
const clearField = (field) => field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
const value = (driver, id) => driver.findElement(By.id(id)).getAttribute('value');
const bodyText = (driver) => js(driver, 'return document.body.innerText');
const choose = (driver, label) =>
  js(
    driver,
    `const select = document.getElementById('service-choice');
     const option = [...select.options].find((o) => o.textContent === arguments[0]);
     if (!option) return false;
     // React listens for the native setter's change.
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);
     select.dispatchEvent(new Event('change', { bubbles: true }));
     return true;`,
    label,
  );

async function grab(driver, name) {
  keepPicture(name, Buffer.from(await driver.takeScreenshot(), 'base64'));
}

describe('the first start', { skip }, () => {
  let x;
  let service;
  let app;
  let env;
  let found;
  const folders = appFolders();

  before(async () => {
    clearStoredKey();
    x = await startXvfb();
    await x.startWindowManager();
    service = await startLocalService();
    const { port } = service.address();
    found = `Fake LM (127.0.0.1:${port})`;
    env = { OPENAI_BASE_URL: '', NOTEWICK_VISION_MODEL: '', NOTEWICK_LOCAL_SERVICE_PORTS: `${await closedPort()},Fake LM=${port}` };
    app = await launchApp({ x, folders, env });
  });

  after(async () => {
    await app?.quit();
    await new Promise((resolve) => (service ? service.close(resolve) : resolve()));
    await x?.stop();
    clearStoredKey();
    fs.rmSync(folders.base, { recursive: true, force: true });
  });

  test('a fresh profile opens on the welcome; the server found on this machine is offered', async () => {
    const { driver } = app;
    await waitFor(async () => (await panelShown(driver)) === 'settings', { what: 'settings panel' });
    await waitFor(async () => /Welcome to Notewick/.test(await bodyText(driver)), { what: 'the welcome' });
    const text = await bodyText(driver);
    assert.match(text, /turns a screenshot of a user interface into code/);
    await waitFor(async () => /Press Super\+Ctrl\+A anywhere to capture a region/.test(await bodyText(driver)), {
      what: 'the shortcut the app holds on X11',
    });
    assert.ok(await driver.findElement(By.xpath("//button[normalize-space()='Capture now']")));
    // Only the port that answered is offered; the closed one is left out.
    await waitFor(
      async () => (await js(driver, "return [...document.querySelectorAll('#service-choice option')].map((o) => o.textContent)")).includes(found),
      { timeout: 15000, what: 'the found service in the choice' },
    );
    const offered = await js(driver, "return [...document.querySelectorAll('#service-choice option')].map((o) => o.textContent)");
    assert.deepEqual(offered, [found, 'OpenAI', 'Anthropic', 'Google Gemini', 'OpenRouter', 'Other address']);
    await grab(driver, 'first-run-welcome.png');
  });

  test('each preset sets its address and model and asks for a key', async () => {
    const { driver } = app;
    const presets = [
      ['Anthropic', 'https://api.anthropic.com/v1', 'claude-sonnet-4-5'],
      ['Google Gemini', 'https://generativelanguage.googleapis.com/v1beta/openai', 'gemini-2.5-flash'],
      ['OpenRouter', 'https://openrouter.ai/api/v1', 'openai/gpt-4o'],
      ['OpenAI', 'https://api.openai.com/v1', 'gpt-4o'],
    ];
    for (const [name, address, model] of presets) {
      assert.equal(await choose(driver, name), true, name);
      await waitFor(async () => (await value(driver, 'service-address')) === address, { what: `${name}'s address` });
      assert.equal(await value(driver, 'service-model'), model, name);
      const save = await driver.findElement(By.xpath("//button[normalize-space()='Save']"));
      assert.equal(await save.isEnabled(), false, `${name} without a key`);
      assert.match(await driver.findElement(By.id('openai-key-note')).getText(), new RegExp(`key ${name} gave you`));
    }
  });

  test('the found server: its address, a vision model first, no key needed, its models in the combo box', async () => {
    const { driver } = app;
    const { port } = service.address();
    assert.equal(await choose(driver, found), true);
    await waitFor(async () => (await value(driver, 'service-address')) === `http://127.0.0.1:${port}/v1`, { what: 'found address' });
    assert.equal(await value(driver, 'service-model'), 'llava-fake:7b');
    assert.match(await driver.findElement(By.id('openai-key-note')).getText(), /Not needed/);
    assert.doesNotMatch(await bodyText(driver), /key is required/i);
    const save = await driver.findElement(By.xpath("//button[normalize-space()='Save']"));
    assert.equal(await save.isEnabled(), true);

    await driver.findElement(By.css('button[aria-label="Show the service\'s models"]')).click();
    const listed = async () => js(driver, "return [...document.querySelectorAll('#service-models [role=option]')].map((o) => o.textContent)");
    await waitFor(async () => (await listed()).length === 3, { what: 'the model list' });
    assert.deepEqual(await listed(), ['llava-fake:7b', 'qwen2.5-vl-fake', 'text-only-7b']);
    await js(driver, "document.getElementById('service-model').scrollIntoView({ block: 'center' })");
    await grab(driver, 'settings-model-list.png');
    const field = await driver.findElement(By.id('service-model'));
    await clearField(field);
    await field.sendKeys('text');
    await waitFor(async () => JSON.stringify(await listed()) === '["text-only-7b"]', { what: 'filtered list' });
    await field.sendKeys(Key.ARROW_DOWN, Key.ENTER);
    assert.equal(await value(driver, 'service-model'), 'text-only-7b');
    // Free text stays free: a name not in the list is kept as typed.
    await clearField(field);
    await field.sendKeys('my-own-model');
    assert.equal(await value(driver, 'service-model'), 'my-own-model');
    await clearField(field);
    await field.sendKeys('llava-fake:7b');
    // The first Escape closes the open list only.
    await field.sendKeys(Key.ESCAPE);
    assert.equal(await js(driver, "return document.getElementById('service-models')"), null);
    assert.equal(await panelShown(driver), 'settings');
  });

  test('Escape and the gear put the settings away and bring them back', async () => {
    const { driver } = app;
    await driver.findElement(By.id('service-model')).sendKeys(Key.ESCAPE);
    await waitFor(async () => (await panelShown(driver)) !== 'settings', { what: 'settings closed by Escape' });
    const gear = driver.findElement(By.css('button[aria-label="Settings"]'));
    await gear.click();
    await waitFor(async () => (await panelShown(driver)) === 'settings', { what: 'settings by the gear' });
    await driver.findElement(By.css('button[aria-label="Settings"]')).click();
    await waitFor(async () => (await panelShown(driver)) !== 'settings', { what: 'settings closed by the gear' });
    await driver.findElement(By.css('button[aria-label="Settings"]')).click();
    await waitFor(async () => (await panelShown(driver)) === 'settings', { what: 'settings again' });
    await withTimeout(driver.findElement(By.xpath("//button[normalize-space()='Save']")).click(), 10000, 'Save');
    await waitFor(async () => (await panelShown(driver)) !== 'settings', { what: 'saved' });
  });

  test('a restart with the found server saved opens past the settings, with it chosen', async () => {
    app = await restartApp(app, { x, env });
    const { driver } = app;
    await waitFor(async () => (await panelShown(driver)) === 'present-notes', { timeout: 15000, what: 'results panel' });
    await driver.findElement(By.css('button[aria-label="Settings"]')).click();
    await waitFor(async () => (await js(driver, "return document.getElementById('service-choice')?.selectedOptions[0]?.textContent")) === found, {
      timeout: 15000,
      what: 'the found service chosen',
    });
    assert.equal(await value(driver, 'service-model'), 'llava-fake:7b');
    assert.doesNotMatch(await bodyText(driver), /Welcome to Notewick/);
  });
});
