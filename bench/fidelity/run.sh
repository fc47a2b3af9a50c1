#!/usr/bin/env bash
# Times the fidelity score of a 1280x800 screenshot's result, on a private Xvfb: the first
# reading of the screenshot (OCR and its areas) once, then from the markup to the score with the
# reading kept (render with its layout, read the screenshot, measure, encode the render and the
# difference map) against the render alone, measured in the same run. Prints the medians, the
# target, and last `ratio=` (score over render alone). BUILD_DIR overrides the Release build.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
reps=${REPS:-7}

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_FRONTEND=ON -DNOTEWICK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 bench_fidelity >/dev/null

# A display of our own: the renderer needs one, the user's is left alone.
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$numberfile"' EXIT
for _ in $(seq 100); do [[ -s $numberfile ]] && break; sleep 0.1; done
number=$(head -n1 "$numberfile")
export DISPLAY=":$number" NO_AT_BRIDGE=1 GTK_A11Y=none
unset WAYLAND_DISPLAY

out=$("$build/src/fidelity/bench_fidelity" "$reps")
echo "$out"
echo "target_ms=600"
echo "ms=$(awk '$1 == "score_ms" {print $2}' <<<"$out")"
echo "first_reading_over_render=$(awk '$1 == "first_reading_ms" {f = $2} $1 == "render_ms" {r = $2} END {printf "%.2f", f / r}' <<<"$out")"
echo "ratio=$(awk '$1 == "score_ms" {s = $2} $1 == "render_ms" {r = $2} END {printf "%.3f", s / r}' <<<"$out")"
