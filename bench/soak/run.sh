#!/usr/bin/env bash
# Soak: one session of the release test binary through 1,000 captures, 200 generations driven on
# the page (Enter, the answer from the fake chat service, its score, the compare view) and 200
# edits typed into the editor, sampling the memory (PSS) of all the app's processes, its open file
# descriptors and threads every 100 operations (see soak.mjs).
# NOTEWICK_BENCH_BUILD names the release build folder (configured and built here when needed);
# CAPTURES, GENERATIONS and EDITS change the counts. Prints the PSS slope with its standard error
# and, last, ratio=<the end PSS the slope's upper bound gives over the fitted PSS after the first
# 100 operations>.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# A private session bus with a throw-away keyring, as on a desktop: the page looks up the key at start.
if [[ -z ${NOTEWICK_BENCH_BUS:-} ]]; then
  exec env NOTEWICK_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-release}

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 notewick-test >/dev/null
[[ -d $repo/tests/e2e/node_modules ]] || (cd "$repo/tests/e2e" && npm ci --no-audit --no-fund --loglevel=error)

unset DISPLAY WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 GTK_A11Y=none NOTEWICK_BUILD_DIR=$build
# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"
node "$here/soak.mjs"
