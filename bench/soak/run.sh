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

# shellcheck source=../page_session.sh
source "$repo/bench/page_session.sh" "$@"
node "$here/soak.mjs"
