#!/usr/bin/env bash
# Installs what the tests need, builds Notewick with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the gates (scripts/check.sh) and then every test: the C++ tests (CTest), the front end's
# unit and browser tests, the end-to-end tests that drive the real binary under Xvfb (one of them
# against a real vision model behind transformers serve, scripts/model-server.sh), a one-page run
# of the quality benchmark, and the tests that drive it in a headless Wayland session
# (tests/wayland/run.sh).
# Each test that needs an X server starts its own; this script provides the D-Bus session
# with a throw-away secret service for all of them. The Wayland session brings its own bus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

build=${NOTEWICK_TEST_BUILD_DIR:-$root/build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNOTEWICK_SANITIZE=ON -DNOTEWICK_TESTS=ON
cmake --build "$build" -j "$(nproc)"

(cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)

status=0
# The gates first (scripts/check.sh: clang-format, clang-tidy on what changed, ESLint, tsc): a
# finding fails the run but the tests still run, so one report shows both.
echo "== gates"
NOTEWICK_BUILD_DIR=$build bash scripts/check.sh all || status=1
# The real model server of the end-to-end tests: its virtual environment beside the build (kept
# between runs) and a small vision model from the model hub.
export NOTEWICK_MODEL_VENV=${NOTEWICK_MODEL_VENV:-$(dirname "$build")/.venv-models}
bash scripts/model-server.sh prepare || { echo "the model server could not be prepared" >&2; status=1; }

export NOTEWICK_BUILD_DIR=$build
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# No accessibility bus for the windows that tests open.
export NO_AT_BRIDGE=1 GTK_A11Y=none
# The settings look for no model server on the usual ports (a developer's own may be there); the
# tests that want one start it and name its port.
export NOTEWICK_LOCAL_SERVICE_PORTS=
# The X11 tests run as in an X11 session whatever desktop started this script.
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE

dbus-run-session -- bash -euo pipefail -c '
  source tests/support/start-secret-service.sh
  status=0
  echo "== front end: unit tests"
  (cd frontend && npm test) || status=1
  echo "== front end: browser tests"
  (cd frontend && npm run test:browser) || status=1
  echo "== end-to-end tests"
  (cd tests/e2e && npm test) || status=1
  echo "== C++ tests"
  ctest --test-dir "$NOTEWICK_BUILD_DIR" --output-on-failure -j 2 || status=1
  exit $status
' || status=1

# The quality benchmark on one page with the small model, as a smoke: its request code, its
# scoring and its table work against the real server (the full run is for the notes).
echo "== quality benchmark (one page)"
bash bench/quality/run.sh --model HuggingFaceTB/SmolVLM-256M-Instruct --pages 1 --cap 120 --threads 2 --rounds 1 \
  || status=1

# The fuzzers (clang, their own build folder): each replays its regression corpus and then
# runs a few seconds.
echo "== fuzzers"
bash fuzz/run.sh all "${FUZZ_SMOKE_SECONDS:-5}" || status=1

echo "== Wayland end-to-end tests"
bash tests/wayland/run.sh || status=1
exit $status
