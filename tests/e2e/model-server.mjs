// A real model server on loopback for the tests and bench/quality: `transformers serve` from the
// virtual environment scripts/model-server.sh prepares, pinned to one model, on a free port.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { ROOT, BUILD, sleep } from './harness.mjs';

export const SMALL_VISION_MODEL = 'HuggingFaceTB/SmolVLM-256M-Instruct';

/** The environment's folder, as scripts/model-server.sh chooses it. */
export const MODEL_VENV = process.env.NOTEWICK_MODEL_VENV ?? path.join(path.dirname(BUILD), '.venv-models');

export function modelServerInstalled() {
  return fs.existsSync(path.join(MODEL_VENV, 'bin', 'transformers'));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * Starts the server with `model` loaded and resolves once it lists the model. `threads` bounds
 * torch's threads (one per core by default, which starves everything else on a small machine).
 */
export async function startModelServer({ model = SMALL_VISION_MODEL, threads = 2, timeoutMs = 300000 } = {}) {
  if (!modelServerInstalled()) throw new Error(`no model server in ${MODEL_VENV}: run scripts/model-server.sh prepare`);
  const port = await freePort();
  const log = [];
  const child = spawn(
    path.join(MODEL_VENV, 'bin', 'transformers'),
    ['serve', model, '--host', '127.0.0.1', '--port', String(port), '--device', 'cpu'],
    {
      cwd: ROOT,
      env: { ...process.env, OMP_NUM_THREADS: String(threads), MKL_NUM_THREADS: String(threads), TOKENIZERS_PARALLELISM: 'false' },
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  for (const stream of [child.stdout, child.stderr]) {
    stream.on('data', (data) => {
      log.push(String(data));
      if (log.length > 200) log.shift();
    });
  }
  const baseUrl = `http://127.0.0.1:${port}/v1`;
  const started = Date.now();
  for (;;) {
    if (child.exitCode !== null) throw new Error(`the model server exited (${child.exitCode}):\n${log.join('')}`);
    if (Date.now() - started > timeoutMs) {
      child.kill('SIGKILL');
      throw new Error(`the model server did not start within ${timeoutMs} ms:\n${log.join('')}`);
    }
    try {
      const reply = await fetch(`${baseUrl}/models`, { signal: AbortSignal.timeout(2000) });
      if (reply.ok && (await reply.json()).data?.some((entry) => entry.id === model)) break;
    } catch {} // not listening yet
    await sleep(500);
  }
  return {
    baseUrl,
    model,
    startupMs: Date.now() - started,
    log: () => log.join(''),
    async close() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      const ended = new Promise((resolve) => child.once('exit', resolve));
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await ended;
      clearTimeout(timer);
    },
  };
}
