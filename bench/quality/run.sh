#!/usr/bin/env bash
# Quality benchmark with a real model (see bench.mjs): reference pages drawn by Chromium, sent to
# a real vision model through the app's own request code, scored by the app. Starts
# `transformers serve` with the model (prepared by scripts/model-server.sh) unless --url names a
# server. Uses the test build (NOTEWICK_BUILD_DIR, else build-test; built here when needed).
# Options: --model NAME (HuggingFaceTB/SmolVLM-500M-Instruct), --pages N, --url BASE_URL,
# --threads N, --cap TOKENS, --variants N, --rounds N. The last line:
#   model=NAME pages=N parts=S shaped=S best_of_3=S refined=S seconds_per_generation=T
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# A private session bus with a throw-away keyring, as on a desktop: the page looks up the key at start.
if [[ -z ${NOTEWICK_BENCH_BUS:-} ]]; then
  exec env NOTEWICK_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
build=${NOTEWICK_BUILD_DIR:-$repo/build-test}
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNOTEWICK_SANITIZE=ON -DNOTEWICK_TESTS=ON >/dev/null
fi
ninja -C "$build" -j4 notewick-test >/dev/null
[[ -d $repo/tests/e2e/node_modules ]] || (cd "$repo/tests/e2e" && npm ci --no-audit --no-fund --loglevel=error)

model=HuggingFaceTB/SmolVLM-500M-Instruct
url=
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    --model) model=${args[i + 1]} ;;
    --model=*) model=${args[i]#--model=} ;;
    --url | --url=*) url=1 ;;
  esac
done
export NOTEWICK_TEST_BUILD_DIR=$build
NOTEWICK_MODEL_VENV=$(bash "$repo/scripts/model-server.sh" venv)
export NOTEWICK_MODEL_VENV
[[ -n $url ]] || bash "$repo/scripts/model-server.sh" prepare "$model"

unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE
export NO_AT_BRIDGE=1 GTK_A11Y=none NOTEWICK_BUILD_DIR=$build
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"
node "$here/bench.mjs" "$@"
