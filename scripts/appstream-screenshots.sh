#!/usr/bin/env bash
# The AppStream screenshots in data/screenshots, made from the real program under Xvfb.
#
#   scripts/appstream-screenshots.sh            makes them again (needs the test build,
#                                               $NOTEWICK_BUILD_DIR or build-test, and npm ci in
#                                               tests/e2e)
#   scripts/appstream-screenshots.sh --check METAINFO
#                                               every screenshot METAINFO names is in
#                                               data/screenshots, at the size it states
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ ${1:-} == --check ]]; then
  metainfo=$2
  status=0
  count=0
  while read -r width height url; do
    count=$((count + 1))
    file=$root/data/screenshots/$(basename "$url")
    if [[ ! -f $file ]]; then
      echo "missing: $file (named by $url)" >&2
      status=1
      continue
    fi
    size=$(identify -format '%w %h' "$file")
    if [[ $size != "$width $height" ]]; then
      echo "$file is $size, the data says $width $height" >&2
      status=1
    fi
  done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\([^<]*\)</image>.*|\1 \2 \3|p' "$metainfo")
  if ((count == 0)); then
    echo "$metainfo names no screenshot" >&2
    status=1
  fi
  exit $status
fi

export NOTEWICK_BUILD_DIR=${NOTEWICK_BUILD_DIR:-$root/build-test}
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 NO_AT_BRIDGE=1 GTK_A11Y=none NOTEWICK_LOCAL_SERVICE_PORTS=
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE
dbus-run-session -- bash -euo pipefail -c '
  source tests/support/start-secret-service.sh
  node tests/e2e/appstream-screenshots.mjs data/screenshots
'
