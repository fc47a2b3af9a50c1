// A fake chat-completion service for tests: a real HTTP (or HTTPS) server on loopback.
//
// Each test picks the behaviour through the base URL, so concurrent tests share no state:
//   OPENAI_BASE_URL=http://127.0.0.1:PORT/case/<name>[/<arg>...]/v1
// makes requests arrive at /case/<name>[/<arg>...]/v1/chat/completions.
//
// Cases: fenced, fenced-array, prose, cut-off, array, empty-array, quoted-string, number, unicode,
// bare-unicode, deep/<levels> (message contents); deep-content/<levels> (content nested that deep, not text); no-choices, null-content, object-content (odd replies with status 200);
// not-json (200 with an HTML body); status/<code>[/<reason>]; endless-refusal/<code>; redirect/<status>/<port>/<case...>
// (to another loopback server); redirect-to/<status>/<encoded URL>; redirect-loop; hang (reads
// the request, never answers); delayed[/<ms>] (answers "[<ms>]" after ms; without the path
// argument the first "delay:<ms>" in the body gives it); echo (the request as seen, as content);
// expect/<key>/<prompt> (checks Authorization, prompt and an inline PNG; 400 naming the faults).
//
// Every request is recorded (method, path, headers, body); GET /__requests returns the
// records as JSON, POST /__reset clears them.
//
// CLI:    node server.mjs --port 0 [--https] [--exit-with-stdin]   (first stdout line: "PORT <n>")
// Module: import { startFakeOpenAI } from './server.mjs'; const s = await startFakeOpenAI();

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const COMPLETIONS = /^\/case\/([^/]+)((?:\/[^/]+)*)\/v1\/chat\/completions$/;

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

function handleCase(req, res, record, name, args, hung) {
  const body = record.body;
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
      const reason = args[1] !== undefined ? decodeURIComponent(args[1]) : undefined;
      return sendJson(res, status, { error: { message: 'refused by the fake service', code: status } }, reason);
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
      requests.push(record);
      const match = COMPLETIONS.exec(req.url.split('?')[0]);
      if (!match) return sendJson(res, 404, { error: { message: `no route for ${req.url}` } });
      const args = match[2].split('/').filter(Boolean);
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
