#!/usr/bin/env bash
# Streaming from Enter on the page (through XTest) to characters drawn in the editor, on one clock,
# and the CPU of all the app's processes while the page streams, against the same answer sent
# whole (see from-enter.mjs). Uses the release build of the test binary (WebDriver drives it);
# NOTEWICK_BENCH_BUILD names the build folder (configured and built here when needed); RUNS the
# rounds. Prints ratio=<streamed CPU over whole CPU> last.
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
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_SANITIZE=OFF -DNOTEWICK_TESTS=ON >/dev/null
fi
ninja -C "$build" -j2 notewick-test >/dev/null
[[ -d $repo/tests/e2e/node_modules ]] || (cd "$repo/tests/e2e" && npm ci --no-audit --no-fund --loglevel=error)
cc -O2 -o "$work/enter_and_watch" "$here/enter_and_watch.c" $(pkg-config --cflags --libs x11 xtst)

unset DISPLAY WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 GTK_A11Y=none NOTEWICK_BUILD_DIR=$build
# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"
node "$here/from-enter.mjs" "$work/enter_and_watch"
