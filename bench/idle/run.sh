#!/usr/bin/env bash
# Idle benchmark: what Notewick (the release binary) costs while nothing happens, against the
# minimal WebKitGTK 4.1 program of bench/startup showing the same built front end, both measured
# the same way in the same run, one after the other:
#   - CPU time (user + system) and wake-ups (voluntary + involuntary context switches) summed over
#     the program and all its descendants (the WebKit web and network processes) over IDLE_SECONDS
#     (60 by default), counted from SETTLE_SECONDS after the spawn;
#   - in two states: the window shown, and the window hidden (unmapped, as a window closed into
#     the background or minimised is).
# Each program gets fresh XDG data, config and cache folders, a private session bus and an
# unlocked throw-away keyring, as on a desktop.
# Prints per program and state the CPU ms and wake-ups, the ratios (ours over minimal) and, as the
# last line, ratio=<the largest CPU ratio>. The minimal program's CPU time over a minute is a few
# ms, so one clock tick (10 ms) is taken as its least, which keeps the ratio meaningful.
# NOTEWICK_BENCH_BUILD names the release build folder (built here when needed).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [[ -z ${NOTEWICK_BENCH_BUS:-} ]]; then
  exec env NOTEWICK_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-release}
idle=${IDLE_SECONDS:-60}
settle=${SETTLE_SECONDS:-10}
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

cc -O2 -o "$work/minimal_webkit" "$repo/bench/startup/minimal_webkit.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -br -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"

python3 - "$work" "$build/notewick" "$build/frontend/dist" "$idle" "$settle" <<'PY'
import os, subprocess, sys, tempfile, time
work, ours, dist, idle, settle = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
programs = {"ours": [ours], "minimal": [f"{work}/minimal_webkit", dist]}
tick_ms = 1000 / os.sysconf("SC_CLK_TCK")

def tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found

def costs(root):
    """CPU ms per process and context switches per thread: (pid, tid) -> (process name, cpu, switches).
    The process's CPU time counts its ended threads too; switches are counted per thread, so a
    thread that ends between two samples drops out of both rather than making the sum fall."""
    out = {}
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                head, rest = f.read().rsplit(")", 1)
            fields = rest.split()
            name = head.split("(", 1)[1]
            out[(pid, 0)] = (name, (int(fields[11]) + int(fields[12])) * tick_ms, 0)
            for tid in os.listdir(f"/proc/{pid}/task"):
                switches = 0
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            switches += int(line.split()[1])
                out[(pid, int(tid))] = (name, 0, switches)
        except (OSError, ValueError):
            continue
    return out

def measure(root):
    before = costs(root)
    time.sleep(idle)
    after = costs(root)
    per = {}
    for key, (name, cpu, switches) in after.items():
        # A thread started meanwhile counts from nothing; a process started meanwhile likewise.
        _, cpu_before, switches_before = before.get(key, (name, 0, 0))
        row = per.setdefault(name, [0, 0])
        row[0] += switches - switches_before
        row[1] += cpu - cpu_before
    rows = sorted(((name, w, c) for name, (w, c) in per.items()), key=lambda row: -row[1])
    return sum(c for _, _, c in rows), sum(w for _, w, _ in rows), rows

def windows(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), ""], capture_output=True, text=True)
    return found.stdout.split()

results = {}
for name, argv in programs.items():
    base = tempfile.mkdtemp(dir=work)
    env = dict(os.environ, GTK_A11Y="none", NO_AT_BRIDGE="1")
    for var in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        env[var] = os.path.join(base, var.lower())
        os.makedirs(env[var])
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        if proc.poll() is not None:
            sys.exit(f"{name} ended during start-up ({proc.returncode})")
        shown = windows(proc.pid)
        if not shown:
            sys.exit(f"{name} shows no window")
        results[(name, "shown")] = measure(proc.pid)
        for window in shown:
            subprocess.run(["xdotool", "windowunmap", window], check=True)
        time.sleep(2)  # past the work the unmap itself causes
        results[(name, "hidden")] = measure(proc.pid)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

ratios = []
for state in ("shown", "hidden"):
    for name in programs:
        cpu, wakes, per = results[(name, state)]
        detail = ", ".join(f"{proc} {w} wakes/{c:.0f} ms" for proc, w, c in per)
        print(f"{name:8s} {state:7s} cpu_ms={cpu:.0f} wakeups={wakes} over {idle:.0f} s  [{detail}]")
    ours_cpu, ours_wakes, _ = results[("ours", state)]
    min_cpu, min_wakes, _ = results[("minimal", state)]
    cpu_ratio = ours_cpu / max(min_cpu, tick_ms)
    ratios.append(cpu_ratio)
    print(f"{state}: cpu ratio {cpu_ratio:.2f}, wake-up ratio {ours_wakes / max(min_wakes, 1):.2f}")
print(f"ratio={max(ratios):.2f}")
PY
