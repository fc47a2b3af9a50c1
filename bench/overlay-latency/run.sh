#!/usr/bin/env bash
# Overlay latency benchmark: the time from the capture shortcut's key press (Super+Ctrl+A sent
# through XTest by overlay_latency.c, which notes the moment it sends the completing key) to the
# overlay being ready: its window mapped and holding the keyboard focus (MapNotify and FocusIn of
# the screen-sized "Notewick" toplevel) and its page's first frame on screen (the hint, read off
# the screen's pixels; the main window is moved away from where it is drawn).
# The release binary users run is started LAUNCHES times, each on fresh XDG folders, under openbox
# on a private Xvfb and session bus (with an unlocked throw-away keyring, as on a desktop). Each
# launch gives one first show (the overlay window and its page are created) and WARM warm shows
# (hide, then show again). Both are measured twice in one run: under openbox alone (the overlay
# then shows a still image of the screen, taken once the windows under the main window have
# repainted) and with picom compositing (the overlay is transparent over the live screen).
# Both again on each screen size of SCREENS (default 1280x800 and 3840x2160).
# Prints the medians of the figures against their targets (at 1280x800 warm 100 ms composited,
# 120 ms without, first 150 ms; at 3840x2160 first and warm 100 ms composited, 120 ms without),
# with the load average, and, as the last line, ratio=<the worst median over its target>.
# COMPOSITORS=0 or 1 measures one of the two only. NOTEWICK_BENCH_BUILD names the release build
# folder (built here when needed).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [[ -z ${NOTEWICK_BENCH_BUS:-} ]]; then
  exec env NOTEWICK_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-release}
launches=${LAUNCHES:-5}
warm=${WARM:-6}
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 notewick >/dev/null

cc -O2 -o "$work/overlay_latency" "$here/overlay_latency.c" $(pkg-config --cflags --libs x11 xtst)

# One desk: Xvfb, openbox, picom when asked, the secret service; LAUNCHES launches measured on it.
measure() {
  local compositor=$1 tag=$2 screen=$3
  local own=()
  echo "load $tag $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/shows"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -noreset -nolisten tcp >/dev/null 2>&1 &
  own+=($!)
  exec 3>&-
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  : >"$work/display"
  # One colour where the hint is drawn, so that only its text is white there.
  xsetroot -solid '#3a6ea5'

  openbox --sm-disable >/dev/null 2>&1 &
  own+=($!)
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  if [[ $compositor == 1 ]]; then
    picom --backend xrender --no-fading-openclose >/dev/null 2>&1 &
    own+=($!)
    sleep 2  # it owns the compositing selection well before this
    kill -0 "${own[-1]}" 2>/dev/null || { echo "picom did not start" >&2; exit 1; }
  fi
  pids+=("${own[@]}")

  local launch base app
  for ((launch = 0; launch < launches; launch++)); do
    base="$work/$tag$launch"
    mkdir -p "$base/data" "$base/config" "$base/cache"
    setsid env XDG_DATA_HOME="$base/data" XDG_CONFIG_HOME="$base/config" XDG_CACHE_HOME="$base/cache" \
      GTK_A11Y=none NO_AT_BRIDGE=1 "$build/notewick" >"$base/app.log" 2>&1 &
    app=$!
    # The main window, then time for its page to load and the shortcut to be registered.
    # (xdotool stops on windows that vanish while it looks, such as the last launch's: ask again.)
    local shown=0 main=
    for _ in $(seq 60); do
      main=$(xdotool search --onlyvisible --name '^Notewick$' 2>/dev/null | head -n1) && [[ -n $main ]] && { shown=1; break; }
      sleep 0.5
    done
    if [[ $shown == 0 ]]; then
      echo "launch $launch: the main window did not appear" >&2
      cat "$base/app.log" >&2
      exit 1
    fi
    # Below the strip where the overlay's page draws its hint, which is watched for its first frame.
    xdotool windowmove --sync "$main" 100 200 >/dev/null 2>&1 || true
    sleep "${SETTLE:-4}"
    if ! "$work/overlay_latency" "$warm" | sed "s/^show /show $tag-/" >>"$work/shows"; then
      cat "$base/app.log" >&2
      kill -- "-$app" 2>/dev/null || true
      exit 1
    fi
    kill -- "-$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  done
  local pid
  for ((i = ${#own[@]} - 1; i >= 0; i--)); do
    pid=${own[i]}
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
}

# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"

: >"$work/shows"
for screen in ${SCREENS:-1280x800 3840x2160}; do
  for compositor in ${COMPOSITORS:-0 1}; do
    if [[ $compositor == 1 ]]; then measure 1 "$screen-picom" "$screen"; else measure 0 "$screen-plain" "$screen"; fi
  done
done

python3 - "$work/shows" "$launches" "$warm" <<'PY'
import re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
launches, warm = int(sys.argv[2]), int(sys.argv[3])
targets = {
    "1280x800": {"plain-first": 150, "plain-warm": 120, "picom-first": 150, "picom-warm": 100},
    "3840x2160": {"plain-first": 120, "plain-warm": 120, "picom-first": 100, "picom-warm": 100},
}
shows, loads = {}, {}
for line in lines:
    words = line.split()
    if words[0] == "load":
        loads[words[1]] = " ".join(words[2:])
        continue
    shows.setdefault(words[1], []).append({k: float(v) for k, v in re.findall(r"(\w+)_ms=([\d.]+)", line)})
print(f"launches={launches} warm shows per launch={warm} window manager=openbox; plain: no compositor, picom: picom")
print("ready: the latest of mapped, focused and painted (the page's first frame on screen)")
ratios = []
for screen, per_kind in targets.items():
    for kind, target in per_kind.items():
        samples = shows.get(f"{screen}-{kind}")
        if not samples:
            continue
        med = {k: statistics.median(s[k] for s in samples) for k in ("map", "focus", "painted", "ready")}
        ready = sorted(s["ready"] for s in samples)
        ratios.append(med["ready"] / target)
        desk = f"{screen}-{kind.split('-')[0]}"
        print(f"{screen:9s} {kind:11s} n={len(samples):2d}  mapped {med['map']:6.1f}  focused {med['focus']:6.1f}"
              f"  painted {med['painted']:6.1f}  ready {med['ready']:6.1f} ms  [min {ready[0]:.1f}, max {ready[-1]:.1f}]"
              f"  target {target} ms  ratio {med['ready'] / target:.2f}  (load at start {loads.get(desk, '?')})")
print(f"ratio={max(ratios):.2f}")
PY
