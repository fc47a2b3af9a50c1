// Quality benchmark: what each of the app's mechanisms gains with a real model. Reference pages of
// our own (pages/*.html, HTML with Tailwind) are drawn by Debian's Chromium at 1280x800, so the
// truth is known; each screenshot goes to a real model through the app's own request code (the
// real test binary's generate_markup, driven through its bridge) and every answer is scored by the
// app's score_markup. Per page and per way of asking: the fidelity score (0-100) and the text
// recall (the share of the page's words found in the answer's text).
//   parts      the request as image_to_notes shapes it (its words before the picture, the JSON
//              record asked for, read as JSON only), streamed with the same output cap
//   json, fenced, schema   the streaming request with each reply shape (fenced is the default,
//              `shaped` in the last line)
//   hint       the fenced request with the text OCR read in the screenshot ("Send the text read
//              from the screenshot"; the rows before it go without)
//   best_of_3  three variants of the default request (temperature 0.8, seeds 1-3, each variant's own
//              focus in the words: the server decodes greedily; with the text hint, as the app
//              sends by default), the best score
//   refined    the best answer so far refined (its render and differences sent back, with the
//              text hint) until the score stops rising
// Prints a table, the reply shapes seen and, last:
//   model=NAME pages=N parts=S shaped=S best_of_3=S refined=S seconds_per_generation=T
// Options: --model NAME, --pages N, --url BASE_URL (a server already running; none is started),
// --threads N (the started server's), --cap TOKENS (output cap), --variants N, --rounds N (refine).
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { appFolders, IDENTIFIER, launchApp, startXvfb, withTimeout } from '../../tests/e2e/harness.mjs';
import { startModelServer } from '../../tests/e2e/model-server.mjs';
import { renderPage } from '../../tests/e2e/render-page.mjs';

const { values: options } = parseArgs({
  options: {
    model: { type: 'string', default: 'HuggingFaceTB/SmolVLM-500M-Instruct' },
    pages: { type: 'string' },
    url: { type: 'string' },
    threads: { type: 'string', default: '8' },
    cap: { type: 'string', default: '500' },
    variants: { type: 'string', default: '3' },
    rounds: { type: 'string', default: '3' },
  },
});

const HERE = path.dirname(new URL(import.meta.url).pathname);
const PROMPT = [
  'You are an expert Tailwind designer. For the image below, write the HTML with Tailwind classes to ',
  '  recreate the UI.',
  '',
  '===',
].join('\n');
const SHAPES = ['parts', 'json', 'fenced', 'schema'];
// Each raw answer is kept here, to read what the model wrote.
const OUT = path.join(HERE, '..', 'out', 'quality');

const median = (values) => {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The words of a page as a person reads them: the markup's text, lower-cased.
function wordsOf(markup) {
  const text = markup
    .replace(/<(script|style)[\s\S]*?<\/\1>/gi, ' ')
    .replace(/<[^>]*>/g, ' ')
    .replace(/&[a-z]+;/gi, ' ');
  return text.toLowerCase().match(/[\p{L}\p{N}$]+/gu) ?? [];
}

// The share of the reference's words (with their counts) that the answer's text holds.
function textRecall(reference, answer) {
  const wanted = wordsOf(reference);
  const found = new Map();
  for (const word of wordsOf(answer)) found.set(word, (found.get(word) ?? 0) + 1);
  let hits = 0;
  for (const word of wanted) {
    const left = found.get(word) ?? 0;
    if (left > 0) {
      hits += 1;
      found.set(word, left - 1);
    }
  }
  return wanted.length ? hits / wanted.length : 0;
}

// What shape the model's raw answer had.
function shapeOf(text) {
  const t = text.trim();
  if (t === '') return 'empty';
  if (/^\{/.test(t)) return /"markup"\s*:/.test(t) ? 'record' : 'other-json';
  const fence = /```(\w*)\n([\s\S]*)/.exec(t);
  if (fence) {
    const inside = fence[2].trim();
    if (inside.startsWith('{')) return /"markup"\s*:/.test(inside) ? 'record-fenced' : 'other-json-fenced';
    if (inside.startsWith('<')) return /^<(!doctype|html)/i.test(inside) ? `document-fenced(${fence[1] || 'bare'})` : `markup-fenced(${fence[1] || 'bare'})`;
    return 'words-fenced';
  }
  if (/^<(!doctype|html)/i.test(t)) return 'document';
  if (t.startsWith('<')) return 'markup';
  return /\n<[a-z!]/i.test(t.slice(0, 302)) ? 'words-then-markup' : 'words';
}

// One generation through the page's bridge, with its streamed text gathered.
async function generate(driver, args) {
  const started = Date.now();
  const result = await withTimeout(
    driver.executeAsyncScript(function (args, done) {
      let text = '';
      const id = `bench-${Math.random()}`;
      const onEvent = (event) => {
        const { event: name, payload } = JSON.parse(event.detail);
        if (name === 'generation_delta' && payload.generationId === args.generationId) text += payload.text;
      };
      document.addEventListener('notewick:event', onEvent);
      document.addEventListener('notewick:reply', function onReply(event) {
        const reply = JSON.parse(event.detail);
        if (reply.id !== id) return;
        document.removeEventListener('notewick:reply', onReply);
        document.removeEventListener('notewick:event', onEvent);
        done({ ok: reply.ok, value: reply.value, error: reply.error ?? null, text });
      });
      document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id, cmd: 'generate_markup', args }) }));
    }, args),
    20 * 60 * 1000,
    'generate_markup',
  );
  return { ...result, seconds: (Date.now() - started) / 1000 };
}

async function score(driver, filePath, markup) {
  if (!markup) return 0;
  const reply = await withTimeout(
    driver.executeAsyncScript(function (args, done) {
      const id = `score-${Math.random()}`;
      document.addEventListener('notewick:reply', function onReply(event) {
        const reply = JSON.parse(event.detail);
        if (reply.id !== id) return;
        document.removeEventListener('notewick:reply', onReply);
        done(reply);
      });
      document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id, cmd: 'score_markup', args }) }));
    }, { filePath, markup }),
    120000,
    'score_markup',
  );
  if (!reply.ok) process.stderr.write(`score_markup failed: ${JSON.stringify(reply.value).slice(0, 300)}\n`);
  return reply.ok ? Math.round(reply.value.score) : 0;
}

// The app's "Send the text read from the screenshot" setting (on unless stored off).
async function sendScreenshotText(driver, enabled) {
  const reply = await withTimeout(
    driver.executeAsyncScript(function (args, done) {
      const id = `setting-${Math.random()}`;
      document.addEventListener('notewick:reply', function onReply(event) {
        const reply = JSON.parse(event.detail);
        if (reply.id !== id) return;
        document.removeEventListener('notewick:reply', onReply);
        done(reply);
      });
      document.dispatchEvent(new CustomEvent('notewick:invoke', { detail: JSON.stringify({ id, cmd: 'set_send_screenshot_text', args }) }));
    }, { enabled }),
    30000,
    'set_send_screenshot_text',
  );
  if (!reply.ok) throw new Error(`set_send_screenshot_text: ${JSON.stringify(reply.value)}`);
}

async function main() {
  const pageFiles = fs.readdirSync(path.join(HERE, 'pages')).filter((f) => f.endsWith('.html')).sort();
  const pages = pageFiles.slice(0, options.pages ? Number(options.pages) : pageFiles.length);
  fs.mkdirSync(OUT, { recursive: true });
  const folders = appFolders();
  fs.mkdirSync(folders.screenshots, { recursive: true });
  const shots = pages.map((file, i) => {
    const shot = path.join(folders.screenshots, `2024-01-01_00-00-${String(i).padStart(2, '0')}.png`);
    renderPage(fs.readFileSync(path.join(HERE, 'pages', file), 'utf8'), shot);
    return { name: file.replace(/\.html$/, ''), reference: fs.readFileSync(path.join(HERE, 'pages', file), 'utf8'), shot };
  });

  const server = options.url
    ? { baseUrl: options.url, close: async () => {} }
    : await startModelServer({ model: options.model, threads: Number(options.threads) });
  const settingsFile = path.join(folders.configHome, IDENTIFIER, 'settings.json');
  fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
  fs.writeFileSync(settingsFile, JSON.stringify({ baseUrl: server.baseUrl, model: options.model, maxOutputTokens: Number(options.cap) }));
  const x = await startXvfb();
  const app = await launchApp({ x, folders });
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 20 * 60 * 1000 });
  await sendScreenshotText(driver, false);

  const seconds = [];
  const shapesSeen = {};
  const failures = {};
  let generations = 0;
  const run = async (shot, label, extra) => {
    generations += 1;
    const reply = await generate(driver, { filePath: shot.shot, apiKey: '', prompt: PROMPT, generationId: `g${generations}`, ...extra });
    seconds.push(reply.seconds);
    (shapesSeen[label] ??= {})[shapeOf(reply.text)] = (shapesSeen[label]?.[shapeOf(reply.text)] ?? 0) + 1;
    const markup = reply.ok && typeof reply.value?.markup === 'string' ? reply.value.markup : '';
    if (!reply.ok) failures[`${label}: ${reply.error?.kind ?? 'other'}`] = (failures[`${label}: ${reply.error?.kind ?? 'other'}`] ?? 0) + 1;
    else if (reply.value?.notice) failures[`${label}: ${reply.value.notice.kind} (kept)`] = (failures[`${label}: ${reply.value.notice.kind} (kept)`] ?? 0) + 1;
    fs.writeFileSync(path.join(OUT, `${shot.name}-${String(generations).padStart(3, '0')}-${label}.txt`), reply.text);
    const s = await score(driver, shot.shot, markup);
    const recall = textRecall(shot.reference, markup);
    process.stderr.write(`${shot.name} ${label}: score ${s}, recall ${Math.round(recall * 100)}%, ${reply.seconds.toFixed(1)} s, ${shapeOf(reply.text)}${reply.ok ? '' : ` (${reply.error?.kind})`}\n`);
    return { score: s, recall, markup, text: reply.text };
  };

  const rows = [];
  try {
    for (const shot of shots) {
      const row = { page: shot.name };
      for (const shape of SHAPES) row[shape] = await run(shot, shape, { replyShape: shape });
      await sendScreenshotText(driver, true);
      row.hint = await run(shot, 'hint', { replyShape: 'fenced' });
      const variants = [];
      for (let seed = 1; seed <= Number(options.variants); seed++) {
        variants.push(await run(shot, 'variant', { temperature: 0.8, seed, variant: seed }));
      }
      row.distinct = new Set(variants.map((v) => v.text)).size;
      row.best = [...variants].sort((a, b) => b.score - a.score)[0] ?? row.fenced;
      // Refine the best answer so far while the score rises.
      let current = [row.fenced, row.best].sort((a, b) => b.score - a.score)[0];
      for (let round = 0; round < Number(options.rounds) && current.markup; round++) {
        const next = await run(shot, 'refine', { refineMarkup: current.markup });
        if (next.score <= current.score) break;
        current = next;
      }
      row.refined = current;
      await sendScreenshotText(driver, false);
      rows.push(row);
    }
  } catch (error) {
    // What the app said last: a run that fails with the app gone says why it went.
    process.stderr.write(`--- the app's last standard error ---\n${app.logs.stderr.slice(-6000)}\n`);
    throw error;
  } finally {
    await app.quit();
    await server.close();
    await x.stop();
  }

  const cell = (r) => `${String(r.score).padStart(3)} ${String(Math.round(r.recall * 100)).padStart(3)}%`;
  const columns = ['parts', 'json', 'fenced', 'schema', 'hint', 'best', 'refined'];
  console.log(`model ${options.model}, output cap ${options.cap} tokens; each cell: score and text recall`);
  console.log(['page'.padEnd(10), 'parts', 'json', 'fenced', 'schema', 'hint', 'best_of_3', 'refined', 'variants'].map((h) => h.padEnd(9)).join(' '));
  for (const row of rows) {
    console.log(
      [row.page.padEnd(10), ...columns.map((c) => cell(row[c])), `${row.distinct}/${options.variants} differ`]
        .map((v) => String(v).padEnd(9))
        .join(' '),
    );
  }
  const med = (column) => Math.round(median(rows.map((row) => row[column].score)));
  const medRecall = (column) => Math.round(100 * median(rows.map((row) => row[column].recall)));
  console.log(`median score: ${columns.map((c) => `${c} ${med(c)}`).join(', ')}`);
  console.log(`median text recall: ${columns.map((c) => `${c} ${medRecall(c)}%`).join(', ')}`);
  console.log(`reply shapes seen: ${JSON.stringify(shapesSeen)}`);
  console.log(`failures and kept parts: ${JSON.stringify(failures)}`);
  console.log(`generations: ${generations}, median ${median(seconds).toFixed(1)} s each`);
  console.log(
    `model=${options.model} pages=${rows.length} parts=${med('parts')} shaped=${med('fenced')} best_of_3=${med('best')} refined=${med('refined')} seconds_per_generation=${median(seconds).toFixed(1)}`,
  );
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
