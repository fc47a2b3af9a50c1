#!/usr/bin/env bash
# Memory benchmark: PSS of each of the app's processes at the states of a generation and its
# compare view, against the idle state after start in the same run (see bench.mjs). Uses the
# release build of the test binary (WebDriver drives the page); NOTEWICK_BENCH_BUILD names the
# build folder (configured and built here when needed). Prints ratio=<...> last.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# shellcheck source=../page_session.sh
source "$repo/bench/page_session.sh" "$@"
node "$here/bench.mjs"
