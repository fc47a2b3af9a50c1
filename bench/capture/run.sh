#!/usr/bin/env bash
# Region capture benchmark: a region of an Xvfb screen showing interface-like content (800x500 of
# 1280x800, 1920x1080 of 3840x2160), captured inside the running release test binary (button
# release to the page hearing of the PNG), against `maim -g` as a whole process and the floor (one
# XShm grab and the PNG encode, in process), in the same run, on each screen without and with picom
# compositing (DESKS chooses, e.g. DESKS="3840x2160+picom"). bench.mjs says what is measured and how.
# Runs on a private session bus with a throw-away keyring, as on a desktop. NOTEWICK_BENCH_BUILD
# names the release build folder (configured and built here when needed); RUNS the rounds.
# Prints the medians per desk with the load average and, as the last line, ratio=<the worst over the
# desks of ours/maim over 0.25 and ours/floor over 1.5> (infinite when a capture's pixels differ
# from maim's).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [[ -z ${NOTEWICK_BENCH_BUS:-} ]]; then
  exec env NOTEWICK_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-capture}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v maim >/dev/null || { echo "maim is missing: run scripts/install-deps.sh" >&2; exit 1; }

# The test binary (WebDriver may drive it) of an optimised build without sanitizers.
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_SANITIZE=OFF -DNOTEWICK_TESTS=ON >/dev/null
fi
ninja -C "$build" -j2 notewick-test capture_floor >/dev/null
[[ -d $repo/tests/e2e/node_modules ]] || (cd "$repo/tests/e2e" && npm ci --no-audit --no-fund --loglevel=error)
cc -O2 -o "$work/drag_release" "$here/drag_release.c" $(pkg-config --cflags --libs x11 xtst)
cc -O2 -o "$work/root_picture" "$here/root_picture.c" $(pkg-config --cflags --libs x11)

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
  \( -size 700x500 gradient:'#fde68a-#6366f1' \) -geometry +1650,300 -composite "$work/3840x2160.png"
convert "$work/3840x2160.png" -crop 1280x800+0+0 +repage "$work/1280x800.png"
for size in 3840x2160 1280x800; do convert "$work/$size.png" -depth 8 "rgb:$work/$size.rgb"; done

unset WAYLAND_DISPLAY DISPLAY
export NO_AT_BRIDGE=1 GTK_A11Y=none NOTEWICK_BUILD_DIR=$build
# shellcheck source=../../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"
node "$here/bench.mjs" "$work" "$work/drag_release" "$build/src/screenshot/capture_floor" "$work" "$work/root_picture"
