// A fake chat-completion service for tests: a real HTTP (or HTTPS) server on loopback.
//
// Each test picks the behaviour through the base URL, so concurrent tests share no state:
//   OPENAI_BASE_URL=http://127.0.0.1:PORT/case/<name>[/<arg>...]/v1
// makes requests arrive at /case/<name>[/<arg>...]/v1/chat/completions.
//
// Cases: fenced, fenced-array, prose, cut-off, array, empty-array, quoted-string, number, unicode,
// bare-unicode, deep/<levels> (message contents); deep-content/<levels> (content nested that deep, not text); no-choices, null-content, object-content (odd replies with status 200);
// not-json (200 with an HTML body); status/<code>[/<reason>|-[/<message>]]; endless-refusal/<code>; redirect/<status>/<port>/<case...>
// (to another loopback server); redirect-to/<status>/<encoded URL>; redirect-loop; hang (reads
// the request, never answers); delayed[/<ms>] (answers "[<ms>]" after ms; without the path
// argument the first "delay:<ms>" in the body gives it); echo (the request as seen, as content);
// expect/<key>/<prompt> (checks Authorization, prompt and an inline PNG; 400 naming the faults).
//
// Streamed answers (server-sent events, the answer cut into small pieces at an even pace):
// stream[/<ms>[/<bytes>]] (the streamed object, or a markup of about <bytes> bytes, over <ms>);
// stream-crlf[/<ms>] (CRLF line ends); stream-markup/<base64url> (that markup, streamed);
// stream-length[/<ms>] (cut off: finish_reason "length"); stream-text/<base64url>[/<ms>] (that text as it is, over <ms>);
// stream-sequence/<base64url JSON array of markups> (the n-th request to that address streams the
// n-th markup as the answer object, the last one again after the end);
// by-seed/<base64url JSON object seed -> markup or null> (the markup for the request's seed, streamed
// over 1.5 s; null: a 500 refusal);
// stream-cut/<n> (the streamed object in n + 1 parts: each request gets the part after those the
// conversation's assistant messages hold, cut with "length" but the last);
// a stream whose request asks for usage (stream_options.include_usage) ends with a usage event:
// prompt_tokens 1000 + 100 per message, completion_tokens one per 4 characters streamed;
// stream-loop[/<ms>] (a page, then one line repeated 2000 times); refuse-member/<name> (400 naming
// the member when the body has it, else a stream);
// stream-error (a piece, then an error event); stream-stall[/<ms>] (a piece, then silence);
// stream-refusal/<code>[/<type>] (status 200, then only an error event with that code, a number when
// it is digits, '-' for none, and type: how servers that check late refuse a key or a model);
// whole-refusal/<code>[/<type>] (the same error as one JSON body with status 200);
// whole[/<bytes>[/<ms>]] (the same answers as one JSON body, after <ms>); max-completion-tokens (400 naming
// max_completion_tokens unless the body uses it, then a stream).
// Hostile replies: headers-only/<code> (a refused status whose body never starts);
// huge/<MiB> (a 200 body that size); gzip-bomb/<MiB> (a small gzip body inflating to that size);
// key-in-reason (401 whose reason phrase and message repeat the Authorization header);
// key-in-redirect (a redirect whose Location carries the key, to a 404).
// numbered: each request's answer is its own, "<p ... data-answer="<n>">Answer <n></p>" with n
// counting numbered requests from 1, streamed over the pace set by setNumberedPace (600 ms).
// Model lists: GET /case/<name>/v1/models answers {"data":[{"id":...}]} for models,
// models-need-key/<key> (401 without that key) and models-no-auth (400 when a key is sent);
// other case names answer as they do for chat completions.
//
// Every request is recorded (method, path, headers, body, and `aborted`: whether the client
// closed the connection before the answer was complete); GET /__requests returns the records
// as JSON, POST /__reset clears them.
//
// CLI:    node server.mjs --port 0 [--https] [--exit-with-stdin]   (first stdout line: "PORT <n>")
// Module: import { startFakeOpenAI } from './server.mjs'; const s = await startFakeOpenAI();

import { execFileSync } from 'node:child_process';
import zlib from 'node:zlib';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const COMPLETIONS = /^\/case\/([^/]+)((?:\/[^/]+)*)\/v1\/chat\/completions$/;
const MODELS = /^\/case\/([^/]+)((?:\/[^/]+)*)\/v1\/models$/;

export const STREAMED_OBJECT = {
  markup: '<div class="p-4 bg-blue-500 text-white">Streamed \u00e9 "hello"</div>',
  short_description: 'A streamed greeting',
};
export const MODEL_IDS = ['gpt-4o', 'llava:13b', 'a-local-model'];

export const FENCED_OBJECT = {
  markup: '<div class="p-4 text-center">Hello</div>',
  short_description: 'A greeting',
};

// Message contents by case name; a function receives the case's arguments.
const CONTENTS = {
  fenced: () => '\n```json\n' + JSON.stringify(FENCED_OBJECT) + '\n```',
  'fenced-array': () => '```json\n["What is a div?", 2, {"q": "Why?"}, null]\n```',
  prose: () => 'I am sorry, but I cannot turn this picture into markup.',
  'cut-off': () => '```json\n{"markup": "<div class=\\"p-4\\">Hel',
  array: () => '  [1, "two", {"three": 3}]  ',
  'empty-array': () => '[]',
  'quoted-string': () => '"just text"',
  number: () => '42',
  deep: ([levels]) => '['.repeat(Number(levels)) + ']'.repeat(Number(levels)),
  'bare-unicode': () => '\u00e9t\u00e9',
  unicode: () => '\u00a0\u3000```json\n{"text": "\u00e9\u00e8 \u4e2d"}\n```\u2003\u0085',
  delayed: (_args, ms) => `[${ms}]`,
};

// The delay of the "delayed" case: from the path (/case/delayed/<ms>) or, so that concurrent calls
// through one base URL can differ, from the first "delay:<ms>" in the request body.
function delayOf(args, body) {
  if (args[0] !== undefined) return Number(args[0]) || 0;
  const match = /delay:(\d+)/.exec(body);
  return match ? Number(match[1]) : 0;
}

function completion(content) {
  return {
    id: 'chatcmpl-fake',
    object: 'chat.completion',
    model: 'fake',
    choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
  };
}

// The answer text of the streamed cases: the streamed object in a json fence, or one whose
// markup is about `bytes` long.
function answerText(bytes) {
  if (!bytes) return '```json\n' + JSON.stringify(STREAMED_OBJECT) + '\n```';
  // Numbered rows: the same row over and over is what a model in a loop writes.
  const row = (i) => `<p class="text-sm text-gray-700">Line ${i} of the long answer.</p>\n`;
  let markup = '';
  for (let i = 1; markup.length < bytes; i++) markup += row(i);
  return JSON.stringify({ markup, short_description: 'A long answer' });
}

export function numberedMarkup(n) {
  return `<p class="p-4 text-lg" data-answer="${n}">Answer ${n}</p>`;
}

function chunk(delta, finishReason = null) {
  return { id: 'chatcmpl-fake', object: 'chat.completion.chunk', choices: [{ index: 0, delta, finish_reason: finishReason }] };
}

// Sends `text` as server-sent events over about `ms`, in pieces of about `pieceSize` characters.
function streamAnswer(res, text, { ms = 0, eol = '\n', finishReason = 'stop', thenStall = false, thenError = false, record = {} } = {}) {
  res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
  res.flushHeaders();
  const pieceSize = Math.max(4, Math.ceil(text.length / 400));
  const pieces = [];
  for (let at = 0; at < text.length; at += pieceSize) pieces.push(text.slice(at, at + pieceSize));
  if (thenStall || thenError) pieces.splice(1);
  const event = (value) => `data: ${JSON.stringify(value)}${eol}${eol}`;
  res.write(`: a comment the client skips${eol}${eol}` + event(chunk({ role: 'assistant', content: '' })));
  const interval = pieces.length ? ms / pieces.length : 0;
  let next = 0;
  const started = Date.now();
  const tick = () => {
    if (res.destroyed) return;
    // Every piece that is due goes out in one write, so slow timers keep the overall pace.
    let batch = '';
    while (next < pieces.length && Date.now() - started >= next * interval) batch += event(chunk({ content: pieces[next++] }));
    if (batch) {
      // When the first characters left, on the wall clock (ms since the epoch), for latency benchmarks.
      record.firstPieceAt ??= performance.timeOrigin + performance.now();
      res.write(batch);
    }
    if (next < pieces.length) return void setTimeout(tick, Math.max(1, interval));
    if (thenStall) return;
    if (thenError) return void res.end(event({ error: { message: 'the model fell over', type: 'server_error' } }));
    const usage = res.usageWanted
      ? event({ id: 'chatcmpl-fake', object: 'chat.completion.chunk', choices: [], usage: { prompt_tokens: 1000 + 100 * res.usageWanted.messages, completion_tokens: Math.ceil(text.length / 4), total_tokens: 0 } })
      : '';
    res.end(event(chunk({}, finishReason)) + usage + `data: [DONE]${eol}${eol}`);
  };
  tick();
}

function sendJson(res, status, value, reason) {
  const body = JSON.stringify(value);
  if (reason) res.statusMessage = reason;
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function redirect(res, status, location) {
  res.writeHead(status, { Location: location, 'Content-Length': 0 });
  res.end();
}

// Checks what an end-to-end test expects the program to send: the key, the prompt text and
// an inline PNG. Answers with the fenced object when all hold, with a 400 naming the fault otherwise.
function checkExpectations(req, body, [key, prompt]) {
  const faults = [];
  if (req.headers.authorization !== `Bearer ${decodeURIComponent(key ?? '')}`) faults.push('wrong Authorization');
  if (!body.includes(decodeURIComponent(prompt ?? ''))) faults.push('prompt missing');
  if (!body.includes('data:image/png;base64,')) faults.push('no image data URL');
  return faults;
}

function bearerKey(req) {
  return (req.headers.authorization ?? '').replace(/^Bearer /, '');
}

function handleStreamCase(req, res, name, args, hung, record) {
  const ms = Number(args[0]) || 0;
  switch (name) {
    case 'stream':
      return streamAnswer(res, answerText(Number(args[1]) || 0), { ms, record }), true;
    case 'stream-crlf':
      return streamAnswer(res, answerText(0), { ms, eol: '\r\n' }), true;
    case 'stream-markup': {
      // The markup given (base64url in the path) as a streamed answer object.
      const markup = Buffer.from(args[0] ?? '', 'base64url').toString('utf8');
      return streamAnswer(res, JSON.stringify({ markup, short_description: 'Given markup' }), { record }), true;
    }
    case 'stream-length':
      return streamAnswer(res, answerText(0).slice(0, 30), { ms, finishReason: 'length' }), true;
    case 'stream-sequence': {
      const markups = JSON.parse(Buffer.from(args[0] ?? '', 'base64url').toString('utf8'));
      const markup = markups[Math.min(record.index ?? 0, markups.length - 1)];
      return streamAnswer(res, JSON.stringify({ markup, short_description: 'One of a sequence' }), { record }), true;
    }
    case 'by-seed': {
      const markups = JSON.parse(Buffer.from(args[0] ?? '', 'base64url').toString('utf8'));
      const seed = JSON.parse(req.body || '{}').seed;
      const markup = markups[String(seed)];
      if (markup === null || markup === undefined) {
        return sendJson(res, 500, { error: { message: `the model failed for seed ${seed}` } }), true;
      }
      return streamAnswer(res, JSON.stringify({ markup, short_description: `Seed ${seed}` }), { ms: 1500, record }), true;
    }
    case 'stream-text':
      return streamAnswer(res, Buffer.from(args[0] ?? '', 'base64url').toString('utf8'), { ms: Number(args[1]) || 0, record }), true;
    case 'stream-cut': {
      const parts = (Number(args[0]) || 1) + 1;
      const text = answerText(0);
      const size = Math.ceil(text.length / parts);
      const messages = JSON.parse(req.body || '{}').messages ?? [];
      const index = Math.min(parts - 1, messages.filter((m) => m.role === 'assistant').length);
      const part = text.slice(index * size, (index + 1) * size);
      return streamAnswer(res, part, { finishReason: index === parts - 1 ? 'stop' : 'length', record }), true;
    }
    case 'stream-loop': {
      // A page that starts well, then one line again and again, for as long as the client listens.
      const start = '```html\n<form class="p-8">\n  <input type="email">\n';
      const loop = '  <a class="text-indigo-600">Forgot password?</a>\n'.repeat(2000);
      return streamAnswer(res, start + loop, { ms: ms || 20000, record }), true;
    }
    case 'refuse-member': {
      // 400 naming the member when the body carries it; a stream otherwise.
      const sent = JSON.parse(req.body ?? '{}');
      if (!(args[0] in sent)) return streamAnswer(res, answerText(0)), true;
      return sendJson(res, 400, { error: { message: `Unrecognized request argument supplied: ${args[0]}` } }), true;
    }
    case 'stream-error':
      return streamAnswer(res, answerText(0), { thenError: true }), true;
    case 'stream-refusal':
    case 'whole-refusal': {
      const code = args[0] === undefined || args[0] === '-' ? undefined : /^\d+$/.test(args[0]) ? Number(args[0]) : args[0];
      if (name === 'whole-refusal') {
        return sendJson(res, 200, { error: { message: `refused in the body (${args.join(' ')})`, type: args[1], code } }), true;
      }
      const error = { message: `refused in the stream (${args.join(' ')})`, type: args[1], code };
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
      return res.end(`data: ${JSON.stringify({ error })}\n\n`), true;
    }
    case 'stream-stall':
      hung.add(res);
      return streamAnswer(res, answerText(0), { thenStall: true }), true;
    case 'whole': {
      // whole[/<bytes>[/<ms>]]: the answer as one body, after <ms>.
      const send = () => sendJson(res, 200, completion(answerText(Number(args[0]) || 0)));
      if (Number(args[1]) > 0) setTimeout(send, Number(args[1]));
      else send();
      return true;
    }
    case 'max-completion-tokens': {
      const sent = JSON.parse(req.body ?? '{}');
      if ('max_completion_tokens' in sent && !('max_tokens' in sent)) return streamAnswer(res, answerText(0)), true;
      return sendJson(res, 400, { error: {
        message: "Unsupported parameter: 'max_tokens' is not supported with this model. Use 'max_completion_tokens' instead.",
        type: 'invalid_request_error', param: 'max_tokens', code: 'unsupported_parameter' } }), true;
    }
    case 'headers-only':
      // A refused status whose body never starts.
      res.writeHead(Number(args[0]) || 401, { 'Content-Type': 'application/json' });
      res.flushHeaders();
      hung.add(res);
      return true;
    case 'huge': {
      const total = (Number(args[0]) || 64) * 1024 * 1024;
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': total });
      const block = Buffer.alloc(1024 * 1024, 'x');
      let sent = 0;
      const pump = () => {
        while (sent < total && !res.destroyed) {
          sent += block.length;
          if (!res.write(block)) return void res.once('drain', pump);
        }
        if (!res.destroyed) res.end();
      };
      pump();
      return true;
    }
    case 'gzip-bomb': {
      const inflated = (Number(args[0]) || 256) * 1024 * 1024;
      const body = zlib.gzipSync(Buffer.alloc(inflated, ' '), { level: 9 });
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Encoding': 'gzip', 'Content-Length': body.length });
      res.end(body);
      return true;
    }
    case 'key-in-reason': {
      const echoed = `Unauthorized Authorization: ${req.headers.authorization ?? ''}`;
      sendJson(res, 401, { error: { message: `Incorrect API key provided: ${bearerKey(req)}` } }, echoed);
      return true;
    }
    case 'key-in-redirect': {
      const target = `/case/status/404/${encodeURIComponent(bearerKey(req))}/v1/chat/completions?key=${encodeURIComponent(bearerKey(req))}`;
      redirect(res, 302, target);
      return true;
    }
    default:
      return false;
  }
}

function handleModels(req, res, name, args) {
  if (name === 'models') return sendJson(res, 200, { object: 'list', data: MODEL_IDS.map((id) => ({ id, object: 'model' })) });
  if (name === 'models-need-key' && req.headers.authorization !== `Bearer ${decodeURIComponent(args[0] ?? '')}`) {
    return sendJson(res, 401, { error: { message: 'Incorrect API key provided' } });
  }
  if (name === 'models-no-auth' && req.headers.authorization !== undefined) {
    return sendJson(res, 400, { error: { message: 'this server takes no key' } });
  }
  if (name === 'models-need-key' || name === 'models-no-auth') {
    return sendJson(res, 200, { object: 'list', data: MODEL_IDS.map((id) => ({ id })) });
  }
  return false;
}

function handleCase(req, res, record, name, args, hung) {
  const body = record.body;
  req.body = body;
  try {
    const sent = JSON.parse(body || '{}');
    if (sent?.stream_options?.include_usage === true) res.usageWanted = { messages: (sent.messages ?? []).length };
  } catch {
    // not JSON: no usage
  }
  if (handleStreamCase(req, res, name, args, hung, record)) return;
  if (CONTENTS[name]) {
    const ms = delayOf(args, body);
    const answer = () => sendJson(res, 200, completion(CONTENTS[name](args, ms)));
    if (name === 'delayed') setTimeout(answer, ms);
    else answer();
    return;
  }
  switch (name) {
    case 'no-choices':
      return sendJson(res, 200, { error: { message: 'sent with a success status' } });
    case 'deep-content': {
      // The message content itself is an array nested <levels> deep (not a text).
      const levels = Number(args[0]) || 1;
      const nested = '['.repeat(levels) + ']'.repeat(levels);
      const body = `{"choices":[{"message":{"role":"assistant","content":${nested}}}]}`;
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
      return res.end(body);
    }
    case 'null-content':
      return sendJson(res, 200, completion(null));
    case 'object-content':
      return sendJson(res, 200, completion({ markup: 'not a string' }));
    case 'not-json':
      res.writeHead(200, { 'Content-Type': 'text/html' });
      return res.end('<html><body>Bad gateway page</body></html>');
    case 'status': {
      // /case/status/<code>[/<reason>]
      const status = Number(args[0]) || 500;
      const reason = args[1] !== undefined && args[1] !== '-' ? decodeURIComponent(args[1]) : undefined;
      const message = args[2] !== undefined ? decodeURIComponent(args[2]) : 'refused by the fake service';
      return sendJson(res, status, { error: { message, code: status } }, reason);
    }
    case 'endless-refusal': {
      // /case/endless-refusal/<code>: a refused status followed by a body that never ends, so only
      // a client that stops at the status line gets an answer.
      res.writeHead(Number(args[0]) || 401, { 'Content-Type': 'application/json' });
      const chunk = Buffer.alloc(64 * 1024, 'x');
      const timer = setInterval(() => res.write(chunk), 5);
      res.on('close', () => clearInterval(timer));
      return;
    }
    case 'redirect': {
      // /case/redirect/<status>/<port>/<case...>: to the same path shape on another loopback port.
      const [status, port, ...target] = args;
      return redirect(res, Number(status), `http://127.0.0.1:${port}/case/${target.join('/')}/v1/chat/completions`);
    }
    case 'redirect-to':
      // /case/redirect-to/<status>/<encoded absolute URL>
      return redirect(res, Number(args[0]), decodeURIComponent(args[1] ?? ''));
    case 'redirect-loop':
      return redirect(res, 307, req.url);
    case 'hang':
      hung.add(res);
      return;
    case 'echo':
      // The request as the service saw it, as the message content (a JSON text).
      return sendJson(res, 200, completion(JSON.stringify({ method: req.method, headers: req.headers, body })));
    case 'expect': {
      const faults = checkExpectations(req, body, args);
      if (faults.length) return sendJson(res, 400, { error: { message: faults.join(', ') } });
      return sendJson(res, 200, completion(CONTENTS.fenced()));
    }
    default:
      return sendJson(res, 404, { error: { message: `unknown case ${name}` } });
  }
}

function makeCertificate() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fake-openai-'));
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync(
    'openssl',
    ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key,
      '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'],
    { stdio: 'ignore' },
  );
  const pair = { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
  fs.rmSync(dir, { recursive: true, force: true });
  return pair;
}

// Starts one server. Resolves to { port, origin, baseUrl(caseName, ...args), requests, reset(), close() }.
export async function startFakeOpenAI({ port = 0, host = '127.0.0.1', useHttps = false } = {}) {
  const requests = [];
  const hung = new Set();
  const sockets = new Set();
  let numbered = 0;
  let numberedPace = 600;

  const handler = (req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const record = { method: req.method, path: req.url, headers: req.headers, body: Buffer.concat(chunks).toString('utf8') };
      if (req.url === '/__requests' && req.method === 'GET') return sendJson(res, 200, requests);
      if (req.url === '/__reset' && req.method === 'POST') {
        requests.length = 0;
        return sendJson(res, 200, {});
      }
      // Its place among the requests to the same address, for cases that answer in sequence.
      record.index = requests.filter((seen) => seen.path === record.path).length;
      requests.push(record);
      record.aborted = false;
      res.on('close', () => {
        if (!res.writableFinished) record.aborted = true;
      });
      const models = MODELS.exec(req.url.split('?')[0]);
      if (models) {
        const args = models[2].split('/').filter(Boolean);
        const name = decodeURIComponent(models[1]);
        if (handleModels(req, res, name, args) !== false) return;
        return handleCase(req, res, record, name, args, hung);
      }
      const match = COMPLETIONS.exec(req.url.split('?')[0]);
      if (!match) return sendJson(res, 404, { error: { message: `no route for ${req.url}` } });
      const args = match[2].split('/').filter(Boolean);
      if (decodeURIComponent(match[1]) === 'numbered') {
        record.answer = ++numbered;
        record.receivedAt = performance.timeOrigin + performance.now();
        const text = JSON.stringify({ markup: numberedMarkup(record.answer), short_description: `Answer ${record.answer}` });
        return streamAnswer(res, text, { ms: numberedPace, record });
      }
      handleCase(req, res, record, decodeURIComponent(match[1]), args, hung);
    });
  };

  const server = useHttps ? https.createServer(makeCertificate(), handler) : http.createServer(handler);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const actualPort = server.address().port;
  const origin = `${useHttps ? 'https' : 'http'}://${host}:${actualPort}`;
  return {
    port: actualPort,
    origin,
    baseUrl: (name, ...args) => [origin, 'case', name, ...args.map((a) => encodeURIComponent(String(a))), 'v1'].join('/'),
    requests,
    setNumberedPace: (ms) => {
      numberedPace = ms;
    },
    reset: () => {
      requests.length = 0;
    },
    close: () =>
      new Promise((resolve) => {
        hung.clear();
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}

async function main(argv) {
  const portIndex = argv.indexOf('--port');
  const port = portIndex >= 0 ? Number(argv[portIndex + 1]) : 0;
  const server = await startFakeOpenAI({ port, useHttps: argv.includes('--https') });
  process.stdout.write(`PORT ${server.port}\n`);
  const stop = () => server.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  // A parent that holds our stdin open can end us by exiting, even when it crashes.
  if (argv.includes('--exit-with-stdin')) {
    process.stdin.on('end', stop);
    process.stdin.on('error', stop);
    process.stdin.resume();
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  main(process.argv.slice(2)).catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
