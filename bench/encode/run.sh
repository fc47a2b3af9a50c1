#!/usr/bin/env bash
# Times the screenshot read-back (read, decode, Lanczos3 into the size box, PNG, Base64)
# against Pillow's same pipeline on screenshot-like PNGs, in the same run, for each box of BOXES
# (default 512 and 2048, the default "Image size"; a picture inside the box goes at its own size).
# Prints medians and ratios per box and size with the load average; the last line is ratio=X, the
# largest ratio (ours over Pillow). BUILD_DIR overrides the Release build directory it uses.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
reps=${REPS:-7}
python=/usr/bin/python3

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_FRONTEND=OFF -DNOTEWICK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 bench_encode >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" "$here/pillow_encode.py" gen "$work"
files=("$work"/ui-1366x768.png "$work"/ui-2880x1800.png "$work"/ui-5120x2880.png)

median_of() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

worst=0
printf '%-6s %-12s %12s %12s %8s %-10s %s\n' box size ours_ms pillow_ms ratio output load
for box in ${BOXES:-512 2048}; do
  # Alternate the two sides so that load from elsewhere on the machine hits both alike.
  unset ours pillow ours_size pillow_size
  declare -A ours pillow ours_size pillow_size
  load=$(cut -d' ' -f1 /proc/loadavg)
  for round in 1 2; do
    while read -r file ms size; do ours[$file]+="$ms "; ours_size[$file]=$size; done \
      < <("$build/src/utils/file/bench_encode" "$reps" "$box" "${files[@]}")
    while read -r file ms size; do pillow[$file]+="$ms "; pillow_size[$file]=$size; done \
      < <("$python" "$here/pillow_encode.py" time "$reps" "$box" "${files[@]}")
  done
  for file in "${files[@]}"; do
    name=$(basename "$file" .png)
    if [[ ${ours_size[$file]} != "${pillow_size[$file]}" ]]; then
      echo "output size differs for $name in the $box box: ours ${ours_size[$file]}, Pillow ${pillow_size[$file]}" >&2
      exit 1
    fi
    o=$(median_of "${ours[$file]}")
    p=$(median_of "${pillow[$file]}")
    ratio=$(awk -v o="$o" -v p="$p" 'BEGIN {printf "%.3f", o / p}')
    printf '%-6s %-12s %12s %12s %8s %-10s %s\n' "$box" "${name#ui-}" "$o" "$p" "$ratio" "${ours_size[$file]}" "$load-$(cut -d' ' -f1 /proc/loadavg)"
    worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN {print (b > a) ? b : a}')
  done
done
echo "ratio=$worst"
