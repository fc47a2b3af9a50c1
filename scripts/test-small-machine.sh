#!/usr/bin/env bash
# Runs a test command as CI may run it: on a small, busy machine. The command and a CPU load of
# our own are pinned to the same two cores, so the command gets about one core's worth of time,
# shared with its own processes (the app, its web processes, the compositor, the portals).
#
# Usage: scripts/test-small-machine.sh [--cores LIST] [--load N] [--runs N] [COMMAND...]
#   --cores LIST  the cores to pin to, as taskset takes them (default: the machine's last two)
#   --load N      busy processes beside the command on those cores (default: 2, one per core)
#   --runs N      runs in a row (default: 1); every run counts, none is retried
#   COMMAND       default: bash scripts/test.sh (e.g. bash tests/wayland/run.sh for one part)
# Prints one line per run and "passed K of N runs"; exits non-zero unless every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

last=$(($(nproc) - 1))
cores="$((last > 0 ? last - 1 : 0)),$last"
load=2
runs=1
while [[ $# -gt 0 ]]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[[ $# -gt 0 ]] || set -- bash scripts/test.sh

busy=()
stop_load() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${busy[@]}" 2>/dev/null || true
}
trap stop_load EXIT
for ((i = 0; i < load; i++)); do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  busy+=($!)
done

echo "cores $cores, $load busy processes beside: $*"
passed=0
for ((run = 1; run <= runs; run++)); do
  started=$SECONDS
  if taskset -c "$cores" "$@"; then
    passed=$((passed + 1))
    echo "run $run: passed ($((SECONDS - started)) s)"
  else
    echo "run $run: FAILED ($((SECONDS - started)) s)"
  fi
done
echo "passed $passed of $runs runs"
[[ $passed == "$runs" ]]
