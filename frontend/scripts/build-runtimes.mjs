// Builds the component stacks' preview runtimes (runtimes/*.ts) from the pinned npm packages into
// the built front end's runtimes/ folder, one self-contained script each, which the back end embeds with the front end and
// serves only to the preview's and the renderer's context (markup/stack.h names them).
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { frontendOutDir } from './out-dir.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const outDir = resolve(frontendOutDir(), 'runtimes');

for (const name of ['components', 'react', 'vue', 'svelte']) {
  await build({
    configFile: false,
    root,
    logLevel: 'warn',
    define: {
      'process.env.NODE_ENV': JSON.stringify('production'),
      __VUE_OPTIONS_API__: 'true',
      __VUE_PROD_DEVTOOLS__: 'false',
      __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false',
    },
    build: {
      outDir,
      emptyOutDir: false,
      copyPublicDir: false,
      reportCompressedSize: false,
      chunkSizeWarningLimit: 4096,
      lib: { entry: resolve(root, `runtimes/${name}.ts`), formats: ['iife'], name: 'nwRuntime', fileName: () => `${name}.js` },
    },
  });
}
