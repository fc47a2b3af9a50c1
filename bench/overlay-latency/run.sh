#!/usr/bin/env bash
# Overlay latency benchmark: the time from the capture shortcut's key press (Super+Ctrl+A sent
# through XTest by overlay_latency.c, which notes the moment it sends the completing key) to the
# overlay window being mapped and holding the keyboard focus, both read from X events (MapNotify
# and FocusIn of the screen-sized "Notewick" toplevel).
# The release binary users run is started LAUNCHES times, each on fresh XDG folders, under openbox
# on a private Xvfb and session bus (with an unlocked throw-away keyring, as on a desktop). Each
# launch gives one first show (the overlay window and its page are created) and WARM warm shows
# (hide, then show again). With COMPOSITOR=1 picom runs too: the overlay is then transparent and
# needs no still image of the screen behind it.
# Prints the medians of the first and the warm shows and, as the last line, ms=<warm median>.
# NOTEWICK_BENCH_BUILD names the release build folder (built here when needed).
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

# Xvfb picks a free display number itself and writes it to the given descriptor when ready.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
if [[ ${COMPOSITOR:-0} == 1 ]]; then
  picom --backend xrender --no-fading-openclose >/dev/null 2>&1 &
  pids+=($!)
  sleep 2  # it owns the compositing selection well before this
  kill -0 "${pids[-1]}" 2>/dev/null || { echo "picom did not start" >&2; exit 1; }
fi

# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"

: >"$work/shows"
for ((launch = 0; launch < launches; launch++)); do
  base="$work/launch$launch"
  mkdir -p "$base/data" "$base/config" "$base/cache"
  setsid env XDG_DATA_HOME="$base/data" XDG_CONFIG_HOME="$base/config" XDG_CACHE_HOME="$base/cache" \
    GTK_A11Y=none NO_AT_BRIDGE=1 "$build/notewick" >"$base/app.log" 2>&1 &
  app=$!
  # The main window, then time for its page to load and the shortcut to be registered.
  if ! timeout 30 xdotool search --sync --onlyvisible --name '^Notewick$' >/dev/null; then
    echo "launch $launch: the main window did not appear" >&2
    cat "$base/app.log" >&2
    exit 1
  fi
  sleep "${SETTLE:-4}"
  if ! "$work/overlay_latency" "$warm" >>"$work/shows"; then
    cat "$base/app.log" >&2
    kill -- "-$app" 2>/dev/null || true
    exit 1
  fi
  kill -- "-$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
done

python3 - "$work/shows" "$launches" "$warm" "${COMPOSITOR:-0}" <<'PY'
import re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
launches, warm, compositor = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
shows = {"first": [], "warm": []}
for line in lines:
    kind = line.split()[1]
    shows[kind].append({k: float(v) for k, v in re.findall(r"(\w+)_ms=([\d.]+)", line)})
print(f"launches={launches} warm shows per launch={warm} window manager=openbox"
      f" compositor={'picom' if compositor else 'none'}")
for kind, samples in shows.items():
    med = {k: statistics.median(s[k] for s in samples) for k in ("map", "focus", "ready")}
    ready = sorted(s["ready"] for s in samples)
    print(f"{kind:5s} n={len(samples):2d}  mapped {med['map']:6.1f} ms  focused {med['focus']:6.1f} ms"
          f"  both {med['ready']:6.1f} ms  [min {ready[0]:.1f}, max {ready[-1]:.1f}]")
print(f"ms={statistics.median(s['ready'] for s in shows['warm']):.1f}")
PY
