// Where the built site goes, outside the source tree: the folder CMake names
// (NOTEWICK_FRONTEND_OUT), else the front-end folder of the build in NOTEWICK_BUILD_DIR, else that
// of build-test, the build scripts/test.sh makes. CMake's build and the browser tests thus meet in
// one place: <build>/frontend/dist.
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export function frontendOutDir(env = process.env) {
  if (env.NOTEWICK_FRONTEND_OUT) return resolve(env.NOTEWICK_FRONTEND_OUT);
  return resolve(env.NOTEWICK_BUILD_DIR || resolve(repo, 'build-test'), 'frontend/dist');
}
