/// <reference types="vitest" />
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';
import { frontendOutDir } from './scripts/out-dir.mjs';

const outDir = frontendOutDir();

// The runtimes the output stacks' preview documents load (markup/stack.h names their paths),
// copied from pinned npm packages instead of being fetched from a CDN at run time. The back end
// serves them to the preview's and the renderer's context only.
const STACK_RUNTIMES: { path: string; pkg: string; file: string }[] = [
  { path: 'tailwind.js', pkg: 'tailwindcss-cdn', file: '3.4.1/tailwindcss.js' },
];

function copyStackRuntimes(): Plugin {
  return {
    name: 'notewick-copy-stack-runtimes',
    apply: 'build',
    writeBundle() {
      const require = createRequire(import.meta.url);
      for (const runtime of STACK_RUNTIMES) {
        const pkgDir = dirname(require.resolve(`${runtime.pkg}/package.json`));
        const target = resolve(outDir, runtime.path);
        mkdirSync(dirname(target), { recursive: true });
        writeFileSync(target, readFileSync(resolve(pkgDir, runtime.file)));
      }
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), copyStackRuntimes()],
  build: {
    outDir,
    emptyOutDir: true,
    // The first paint loads the main script only; the code editor (CodeMirror and its
    // languages) is a chunk of its own, loaded when the results panel first opens.
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/unit/setup.ts'],
    restoreMocks: true,
  },
});
