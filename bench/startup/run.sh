#!/usr/bin/env bash
# Start-up benchmark: Notewick (the release binary users run) against a minimal WebKitGTK 4.1
# program showing the same built front end (minimal_webkit.c), both measured the same way in
# the same run, alternating, RUNS times each after one warm-up of each:
#   - time from spawn to the first frame of the rendered main page: first_paint.c polls one root
#     pixel on an Xvfb without compositor until it shows the main view's background (#1d232a),
#     which only appears once the page's script has rendered the view and its stylesheet applied;
#   - proportional set size (PSS) summed over the program and all its descendants (the WebKit
#     web and network processes), 3 s after that frame.
# Under Xvfb much of both start-ups is WebKit setting up software GL for its first composited
# frame; it is left on, as users have it, and costs both programs the same.
# Each run gets fresh XDG data, config and cache folders (no WebKit cache carried over). Both run on
# a private session bus with an unlocked throw-away keyring, as on a desktop, so the page's key
# lookup meets a real secret service.
# Prints the medians, the two ratios (ours over minimal) and, as the last line, ratio=<the larger>.
# NOTEWICK_BENCH_BUILD names the release build folder (built here when needed).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [[ -z ${NOTEWICK_BENCH_BUS:-} ]]; then
  exec env NOTEWICK_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-release}
runs=${RUNS:-7}
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 notewick >/dev/null
[[ -f $build/frontend/dist/index.html ]] || { echo "the front end is not built: $build/frontend/dist/index.html is missing" >&2; exit 1; }

cc -O2 -o "$work/first_paint" "$here/first_paint.c" $(pkg-config --cflags --libs x11)
cc -O2 -o "$work/minimal_webkit" "$here/minimal_webkit.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

# Xvfb picks a free display number itself and writes it to the given descriptor when ready.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -br -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"

python3 - "$work" "$build/notewick" "$build/frontend/dist" "$runs" <<'PY'
import os, re, statistics, subprocess, sys, tempfile
work, ours, dist, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
# (100, 550) lies in the main view's empty screenshot list with a fresh data folder; both windows
# open at the top-left corner of a screen without a window manager.
probe = [f"{work}/first_paint", "100", "550", "1d232a", "30000", "3000", "--"]
programs = {"ours": [ours], "minimal": [f"{work}/minimal_webkit", dist]}

def run(name):
    base = tempfile.mkdtemp(dir=work)
    env = dict(os.environ, GTK_A11Y="none", NO_AT_BRIDGE="1")
    for var in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        env[var] = os.path.join(base, var.lower())
        os.makedirs(env[var])
    out = subprocess.run(probe + programs[name], env=env, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        sys.exit(f"{name}: {out.stderr.strip()}")
    fields = dict(re.findall(r"(\w+)=([\d.]+)", out.stdout))
    procs = re.findall(r"^proc \d+ (.+) (\d+)$", out.stdout, re.M)
    loaded = None
    if "load_finished_ns" in fields:
        loaded = (int(fields["load_finished_ns"]) - int(fields["spawn_ns"])) / 1e6
    return float(fields["paint_ms"]), int(fields["pss_kb"]) / 1024, loaded, procs

for name in programs:  # warm-up: page cache, shared libraries, fontconfig cache
    run(name)
paint = {n: [] for n in programs}
memory = {n: [] for n in programs}
loaded = []
for _ in range(runs):
    for name in programs:
        ms, mb, load_ms, procs = run(name)
        paint[name].append(ms)
        memory[name].append(mb)
        if load_ms is not None:
            loaded.append(load_ms)
        last_procs = procs
        if name == "ours":
            ours_procs = procs

med = {n: (statistics.median(paint[n]), statistics.median(memory[n])) for n in programs}
print(f"runs={runs} (median; min-max in brackets)")
for name in programs:
    print(f"{name:8s} first frame {med[name][0]:7.1f} ms [{min(paint[name]):.0f}-{max(paint[name]):.0f}]"
          f"   PSS {med[name][1]:6.1f} MB [{min(memory[name]):.0f}-{max(memory[name]):.0f}]")
if loaded:
    print(f"minimal: load-finished at {statistics.median(loaded):.1f} ms after spawn (its own signal), "
          f"first frame {med['minimal'][0] - statistics.median(loaded):.1f} ms later")
print("processes (last run, PSS kB): ours " + ", ".join(f"{n} {k}" for n, k in ours_procs) +
      "; minimal " + ", ".join(f"{n} {k}" for n, k in last_procs))
print(f"ours - minimal: {med['ours'][0] - med['minimal'][0]:+.1f} ms, {med['ours'][1] - med['minimal'][1]:+.1f} MB")
time_ratio = med["ours"][0] / med["minimal"][0]
memory_ratio = med["ours"][1] / med["minimal"][1]
print(f"time ratio {time_ratio:.3f}, memory ratio {memory_ratio:.3f}")
print(f"ratio={max(time_ratio, memory_ratio):.3f}")
PY
