#!/usr/bin/env bash
# Streaming from Enter on the page (through XTest) to characters drawn in the editor, on one clock,
# and the CPU of all the app's processes while the page streams, against the same answer sent
# whole (see from-enter.mjs). Uses the release build of the test binary (WebDriver drives it);
# NOTEWICK_BENCH_BUILD names the build folder (configured and built here when needed); RUNS the
# rounds. Prints ratio=<streamed CPU over whole CPU> last.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# shellcheck source=../page_session.sh
source "$repo/bench/page_session.sh" "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/enter_and_watch" "$here/enter_and_watch.c" $(pkg-config --cflags --libs x11 xtst)
node "$here/from-enter.mjs" "$work/enter_and_watch"
