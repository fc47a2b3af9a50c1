#!/usr/bin/env bash
# Region capture on Wayland: sway headless with the wlr portal (the session of tests/wayland/run.sh),
# the release build of the app, a region of 800x500 of the 1280x720 output showing a known picture;
# ours (the virtual pointer's button release that ends the drag over the overlay to the PNG in the
# screenshot folder) against grim, the wlroots screenshot tool, on the same region of the same
# output, alternating in one run. wayland.py says what is measured and how. NOTEWICK_BENCH_BUILD
# names the release build folder (configured and built here when needed); RUNS the rounds.
# Prints the medians with the load average and, as the last line, ratio=<ours over grim> (infinite
# when a capture's pixels differ from grim's).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-capture}

# The app and the test pointer of an optimised build without sanitizers.
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_SANITIZE=OFF -DNOTEWICK_TESTS=ON >/dev/null
fi
ninja -C "$build" -j2 notewick notewick-virtual-pointer >/dev/null

runtime=$(mktemp -d "${TMPDIR:-/tmp}/notewick-bench-wayland.XXXXXX")
trap 'rm -rf "$runtime"' EXIT
mkdir -p "$runtime/home"
chmod 700 "$runtime"
keep=(PATH="/usr/local/bin:/usr/bin:/bin" HOME="$runtime/home" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8
      NOTEWICK_BUILD_DIR="$build" NOTEWICK_WAYLAND_RUN="$here/wayland.py" RUNS="${RUNS:-11}")
# sway refuses to run as root: as run.sh does, an unprivileged user of its own then.
if [[ $(id -u) == 0 ]]; then
  id notewick-wayland >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin notewick-wayland
  chown -R notewick-wayland: "$runtime"
  runuser -u notewick-wayland -- env -i "${keep[@]}" dbus-run-session -- bash "$repo/tests/wayland/run.sh" inner
else
  env -i "${keep[@]}" dbus-run-session -- bash "$repo/tests/wayland/run.sh" inner
fi
