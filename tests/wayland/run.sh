#!/usr/bin/env bash
# The Wayland end-to-end tests. Brings up a headless Wayland desktop on a private session bus
# (pipewire, sway with the pixman renderer, xdg-desktop-portal with the wlr back end for
# screenshots and a fake GlobalShortcuts back end, a standing virtual keyboard) and runs
# test_wayland.py against the real binary in it; then KDE Plasma's own pieces on another bus
# (kde.sh, test_kde.py), and GNOME Shell's on a third (gnome.sh, test_gnome.py). Started as root it runs everything as an
# unprivileged test user, since sway refuses to run as root.
# Prints one line per check and exits non-zero when any fails; the logs (and grabs) of a failed
# run are kept, those of a passing one too with NOTEWICK_KEEP_LOGS=1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export NOTEWICK_BUILD_DIR=${NOTEWICK_BUILD_DIR:-$root/build-test}
test_user=notewick-wayland

if [[ ${1:-} != inner ]]; then
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/notewick-wayland.XXXXXX")
  mkdir -p "$runtime/home"
  chmod 700 "$runtime"
  keep=(PATH="/usr/local/bin:/usr/bin:/bin" HOME="$runtime/home" XDG_RUNTIME_DIR="$runtime"
        NOTEWICK_BUILD_DIR="$NOTEWICK_BUILD_DIR" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" LANG=C.UTF-8)
  status=0
  if [[ $(id -u) == 0 ]]; then
    id "$test_user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin "$test_user"
    chown -R "$test_user": "$runtime"
    run_as() { runuser -u "$test_user" -- env -i "${keep[@]}" "$@"; }
  else
    run_as() { env -i "${keep[@]}" "$@"; }
  fi
  # Each desktop on a bus of its own: sway with the wlr portal, then KDE Plasma's and GNOME's own pieces.
  run_as dbus-run-session -- bash "$0" inner || status=$?
  run_as dbus-run-session -- bash "$here/kde.sh" || status=$?
  run_as dbus-run-session -- bash "$here/gnome.sh" || status=$?
  [[ $status == 0 ]] || echo "logs in $runtime/logs" >&2
  [[ $status != 0 ]] || [[ -n ${NOTEWICK_KEEP_LOGS:-} ]] || rm -rf "$runtime"
  exit $status
fi

export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset DISPLAY WAYLAND_DISPLAY
logs=$XDG_RUNTIME_DIR/logs
mkdir -p "$logs"
export NOTEWICK_WAYLAND_LOGS=$logs

children=()
stop_children() {  # clients first, the compositor last
  local i
  for ((i = ${#children[@]} - 1; i >= 0; i--)); do kill "${children[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_children EXIT

wait_until() {  # wait_until WHAT COMMAND...: up to 30 s (the portal alone may take 10 s on a busy machine)
  local what=$1 i
  shift
  for i in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "FAIL $what did not come up" >&2
  return 1
}
bus_has() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.GetNameOwner "$1"
}
wayland_socket() { ls "$XDG_RUNTIME_DIR" | grep -E '^wayland-[0-9]+$' | head -1 | grep .; }

# The wlr portal back end streams through pipewire and fails to start without it.
pipewire >"$logs/pipewire.log" 2>&1 &
children+=($!)
wait_until pipewire test -S "$XDG_RUNTIME_DIR/pipewire-0"
sway -c "$here/sway.config" >"$logs/sway.log" 2>&1 &
children+=($!)
wait_until sway wayland_socket
WAYLAND_DISPLAY=$(wayland_socket)
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -1)
export WAYLAND_DISPLAY SWAYSOCK
# Portal back ends started by the bus must reach the compositor.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE SWAYSOCK

python3 "$here/fake_shortcuts_backend.py" >"$logs/fake-shortcuts.log" 2>&1 &
children+=($!)
wait_until "fake shortcuts back end" bus_has org.freedesktop.impl.portal.desktop.notewicktest
XDG_DESKTOP_PORTAL_DIR="$here/portals" /usr/libexec/xdg-desktop-portal --replace >"$logs/portal.log" 2>&1 &
children+=($!)
wait_until "xdg-desktop-portal" bus_has org.freedesktop.portal.Desktop
# A keyboard that stays on the seat: without it each wtype brings a new keyboard, and its
# first keys race the clients binding to it.
wtype -s 600000 >/dev/null 2>&1 &
children+=($!)

# Every call to the portal, for the order in which the app makes them.
dbus-monitor --session "type='method_call',destination='org.freedesktop.portal.Desktop'" \
  >"$logs/portal-calls.log" 2>&1 &
children+=($!)

# The checks; or another script run in this session (bench/capture/wayland.sh runs its bench here).
python3 "${NOTEWICK_WAYLAND_RUN:-$here/test_wayland.py}"
