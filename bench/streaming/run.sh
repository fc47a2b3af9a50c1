#!/usr/bin/env bash
# Streaming benchmark: first characters from the fake service to the page, and the app's CPU time
# while a 30 KB answer streams over 20 s against the same answer delivered whole (see bench.mjs).
# Uses the release build of the test binary (WebDriver drives it); NOTEWICK_BENCH_BUILD names the
# build folder (configured and built here when needed). Prints ratio=<streamed over whole> last.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# shellcheck source=../page_session.sh
source "$repo/bench/page_session.sh" "$@"
node "$here/bench.mjs"
