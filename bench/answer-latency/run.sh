#!/usr/bin/env bash
# Answer latency benchmark: the last byte of an answer to the final preview drawn and to
# "Match N%" drawn, against references from the same run (see bench.mjs). Uses the release build
# of the test binary (WebDriver drives the page); NOTEWICK_BENCH_BUILD names the build folder
# (configured and built here when needed). Prints ratio=<...> last.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# shellcheck source=../page_session.sh
source "$repo/bench/page_session.sh" "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/pixel_wait" "$here/pixel_wait.c" -lX11
export PIXEL_WAIT=$work/pixel_wait
node "$here/bench.mjs"
