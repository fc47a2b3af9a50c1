// Draws a page of our own with Debian's Chromium, styled by the same Tailwind runtime the preview
// loads, so that a test or benchmark has a screenshot whose truth is known.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT } from './harness.mjs';

const TAILWIND = [path.join(ROOT, 'dist', 'tailwind.js'), path.join(ROOT, 'frontend/node_modules/tailwindcss-cdn/3.4.1/tailwindcss.js')];

/** The document the page's markup is drawn in: the markup as the body, as the preview holds it. */
export function pageDocument(markup) {
  const runtime = TAILWIND.find((file) => fs.existsSync(file));
  if (!runtime) throw new Error('no Tailwind runtime: build the front end first');
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><script src="file://${runtime}"></script></head><body>${markup}</body></html>`;
}

/** Writes the PNG of `markup` at width x height CSS pixels to `png`. */
export function renderPage(markup, png, { width = 1280, height = 800 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'notewick-page-'));
  try {
    const html = path.join(dir, 'page.html');
    fs.writeFileSync(html, pageDocument(markup));
    execFileSync(
      'chromium',
      ['--headless', '--no-sandbox', '--disable-gpu', '--hide-scrollbars', `--user-data-dir=${path.join(dir, 'profile')}`,
        `--window-size=${width},${height}`, '--virtual-time-budget=3000', `--screenshot=${png}`, `file://${html}`],
      { stdio: 'ignore', timeout: 60000 },
    );
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  if (!fs.existsSync(png)) throw new Error(`Chromium drew no ${png}`);
}
