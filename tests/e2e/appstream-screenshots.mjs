// Makes the AppStream screenshots (data/screenshots) from the real program under Xvfb with a
// window manager: the first start, a result beside its screenshot, and a capture being dragged.
// Run by scripts/appstream-screenshots.sh, which gives it a D-Bus session with a secret service.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { overlayPageReady, overlayShown, pressShortcut, showKnownWindow } from './capture-support.mjs';
import { appFolders, findWindows, js, launchApp, panelShown, sleep, startXvfb, waitFor, windowInfo, withTimeout, xdotool } from './harness.mjs';
import { startQueuedService } from './queued-service.mjs';
import { renderPage } from './render-page.mjs';

const out = path.resolve(process.argv[2] ?? 'data/screenshots');
const WIDTH = 1280;
const HEIGHT = 800;
// Our own page as the screenshot, and the answer the service gives for it.
const PICTURED = `<div class="min-h-screen bg-slate-100 flex items-center justify-center">
  <form class="bg-white rounded-xl shadow p-8 w-80 space-y-4">
    <h1 class="text-2xl font-semibold text-slate-800">Sign in</h1>
    <input class="w-full border rounded px-3 py-2" placeholder="E-mail">
    <input class="w-full border rounded px-3 py-2" placeholder="Password" type="password">
    <button class="w-full bg-indigo-600 text-white rounded py-2">Continue</button>
  </form>
</div>`;
const ANSWER = PICTURED.replace('shadow p-8', 'shadow-md p-8');

// The desktop's own title bar, no desktop named: the layout of most desktops.
const DESKTOP = { XDG_CURRENT_DESKTOP: '', XDG_SESSION_DESKTOP: '', DESKTOP_SESSION: '' };

function grab(x, name) {
  execFileSync('import', ['-window', 'root', `PNG24:${path.join(out, name)}`], { env: { ...process.env, ...x.env }, timeout: 15000 });
  console.log(`wrote ${path.join(out, name)}`);
}

// The main window over the whole screen, its title bar included, as a user would size it.
async function fillScreen(x) {
  const id = await waitFor(() => findWindows(x.display, '^Notewick$').find((w) => windowInfo(x.display, w).mapped), { what: 'main window' });
  xdotool(x.display, ['windowmove', String(id), '0', '0', 'windowsize', String(id), String(WIDTH - 2), String(HEIGHT - 26)]);
  await sleep(1500);
  return id;
}

async function click(driver, name) {
  const button = await waitFor(async () => (await driver.findElements(By.xpath(`//button[normalize-space()='${name}']`)))[0], { what: `button ${name}` });
  await withTimeout(button.click(), 10000, `click ${name}`);
}

fs.mkdirSync(out, { recursive: true });
const x = await startXvfb({ width: WIDTH, height: HEIGHT });
await x.startWindowManager();
const service = await startQueuedService();
try {
  // The first start.
  let app = await launchApp({ x, env: DESKTOP });
  try {
    await fillScreen(x);
    await waitFor(async () => /Welcome to Notewick/.test(await js(app.driver, 'return document.body.innerText')), { what: 'the welcome' });
    await sleep(500);
    grab(x, 'first-run.png');
  } finally {
    await app.quit();
  }

  // A result: a screenshot of the page above, sent to a service on this computer.
  const folders = appFolders();
  fs.mkdirSync(folders.screenshots, { recursive: true });
  renderPage(PICTURED, path.join(folders.screenshots, '2027-01-03_09-30-00.png'), { width: 900, height: 600 });
  service.answerWith(ANSWER);
  app = await launchApp({ x, folders, env: { ...DESKTOP, OPENAI_BASE_URL: service.baseUrl, NOTEWICK_VISION_MODEL: 'llava:13b' } });
  try {
    await fillScreen(x);
    const entry = await waitFor(async () => (await app.driver.findElements(By.css('.screenshot-list button')))[0], { what: 'list entry' });
    await withTimeout(entry.click(), 10000, 'choose the screenshot');
    await click(app.driver, 'Generate code from screenshot [↩]');
    await waitFor(async () => (await panelShown(app.driver)) === 'present-notes', { what: 'the results' });
    await waitFor(async () => /Match \d+%/.test(await js(app.driver, 'return document.body.innerText')), { timeout: 60000, what: 'the score' });
    await sleep(5000);
    grab(x, 'results.png');

    // A region being dragged around the sign-in form, shown in a window of its own.
    const page = path.join(folders.base, 'page.png');
    renderPage(PICTURED, page, { width: WIDTH - 80, height: HEIGHT - 80 });
    const viewer = await showKnownWindow(x, page, '+40+20', 'sign-in');
    try {
      await pressShortcut(x);
      await overlayShown(x);
      await overlayPageReady(app);
      await sleep(800);
      const [fromX, fromY, toX, toY] = [440, 200, 860, 560];
      xdotool(x.display, ['mousemove', String(fromX), String(fromY), 'mousedown', '1', 'sleep', '0.1']);
      for (let i = 1; i <= 10; i++) {
        xdotool(x.display, ['mousemove', String(fromX + ((toX - fromX) * i) / 10), String(fromY + ((toY - fromY) * i) / 10), 'sleep', '0.05']);
      }
      await sleep(1000);
      grab(x, 'capture.png');
      xdotool(x.display, ['key', 'Escape', 'mouseup', '1']);
    } finally {
      viewer.viewer.kill('SIGTERM');
    }
  } finally {
    await app.quit();
  }
} finally {
  await service.close();
  await x.stop();
}
