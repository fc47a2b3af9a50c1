#!/usr/bin/env bash
# Region capture benchmark: our capture_cli against maim, both as whole processes, capturing the same
# 1920x1080 region of a 3840x2160 Xvfb screen showing interface-like content into a PNG file.
# Prints the medians and, as the last line, ratio=<ours over maim>.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-capture}
runs=${RUNS:-15}
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

command -v maim >/dev/null || { echo "maim is missing: run scripts/install-deps.sh" >&2; exit 1; }

# An optimised build without sanitizers, of the CLI only.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_FRONTEND=OFF -DNOTEWICK_SANITIZE=OFF \
  -DNOTEWICK_TESTS=OFF >/dev/null
ninja -C "$build" -j2 capture_cli >/dev/null
cli="$build/src/screenshot/capture_cli"

# Xvfb picks a free display number itself and writes it to the given descriptor when ready.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 3840x2160x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# Interface-like content: a title bar, a sidebar of menu items, a card with lines of text, buttons and an
# image-like gradient, drawn from a vector script.
{
  echo "fill '#1f2937' rectangle 0,0 3840,90"
  echo "fill '#e5e7eb' rectangle 0,90 520,2160"
  echo "fill white rectangle 560,200 2460,1500"
  echo "fill '#3b82f6' roundrectangle 640,1300 1040,1400 16,16"
  echo "fill '#10b981' roundrectangle 1100,1300 1500,1400 16,16"
  echo "font-size 28 fill '#111827'"
  for i in $(seq 0 22); do echo "text 620,$((280 + i * 40)) 'Row $i: The quick brown fox jumps over the lazy dog 0123456789'"; done
  echo "fill '#374151'"
  for i in $(seq 0 30); do echo "text 30,$((150 + i * 60)) 'Menu item $i'"; done
} > "$work/ui.mvg"
convert -size 3840x2160 xc:'#f3f4f6' -font DejaVu-Sans -draw "$(cat "$work/ui.mvg")" \
  \( -size 700x500 gradient:'#fde68a-#6366f1' \) -geometry +1650,300 -composite "$work/screen.png"
# display sets the root background and then reports failure on some builds; the capture below shows the result.
display -window root "$work/screen.png" || true

geometry=1920x1080+400+100
python3 - "$cli" "$geometry" "$work" "$runs" <<'PY'
import statistics, subprocess, sys, time
cli, geometry, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
commands = {
    "ours": [cli, geometry, f"{work}/ours.png"],
    "maim": ["maim", "-g", geometry, f"{work}/maim.png"],
}
times = {name: [] for name in commands}
for name, command in commands.items():  # warm-up: caches, shared libraries
    subprocess.run(command, check=True)
for _ in range(runs):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(command, check=True)
        times[name].append((time.perf_counter() - start) * 1000)
ours, maim = statistics.median(times["ours"]), statistics.median(times["maim"])
# For reading the figures: our process with nothing to do (it only loads its shared libraries).
load = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run([cli], stderr=subprocess.DEVNULL)
    load.append((time.perf_counter() - start) * 1000)
import os
print(f"runs={runs} region={geometry}")
print(f"ours median {ours:.1f} ms (min {min(times['ours']):.1f}), file {os.path.getsize(work + '/ours.png')} bytes")
print(f"maim median {maim:.1f} ms (min {min(times['maim']):.1f}), file {os.path.getsize(work + '/maim.png')} bytes")
print(f"ours, start-up and library loading alone: median {statistics.median(load):.1f} ms")
print(f"ratio={ours / maim:.3f}")
PY
