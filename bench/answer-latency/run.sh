#!/usr/bin/env bash
# Answer latency benchmark: the last byte of an answer to the final preview drawn and to
# "Match N%" drawn, against references from the same run (see bench.mjs). Uses the release build
# of the test binary (WebDriver drives the page); NOTEWICK_BENCH_BUILD names the build folder
# (configured and built here when needed). Prints ratio=<...> last.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# A private session bus with a throw-away keyring, as on a desktop: the page looks up the key at start.
if [[ -z ${NOTEWICK_BENCH_BUS:-} ]]; then
  exec env NOTEWICK_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 notewick-test >/dev/null
[[ -d $repo/tests/e2e/node_modules ]] || (cd "$repo/tests/e2e" && npm ci --no-audit --no-fund --loglevel=error)
cc -O2 -o "$work/pixel_wait" "$here/pixel_wait.c" -lX11

unset DISPLAY WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 GTK_A11Y=none NOTEWICK_BUILD_DIR=$build PIXEL_WAIT=$work/pixel_wait
# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"
node "$here/bench.mjs"
