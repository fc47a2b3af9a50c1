#!/usr/bin/env bash
# Variants benchmark: four variants of one screenshot against one generation, on the page as a user
# runs them (the choice beside Generate, then Generate), against the fake service streaming the same
# answer to every request: wall time from the press to the last score on screen, and the app's CPU
# time over it (see variants.mjs). Uses the release build of the test binary (WebDriver drives it);
# NOTEWICK_BENCH_BUILD names the build folder (configured and built here when needed). Prints
# ratio=<four variants' time over one generation's> last.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# shellcheck source=../page_session.sh
source "$repo/bench/page_session.sh" "$@"
node "$here/variants.mjs"
