#!/usr/bin/env bash
# Memory benchmark: PSS of each of the app's processes at the states of a generation and its
# compare view, against the idle state after start in the same run (see bench.mjs). Uses the
# release build of the test binary (WebDriver drives the page); NOTEWICK_BENCH_BUILD names the
# build folder (configured and built here when needed). Prints ratio=<...> last.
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
node "$here/bench.mjs"
