#!/usr/bin/env bash
# The KDE Plasma part of the Wayland end-to-end tests, run by run.sh on its private bus: KDE's own
# pieces, headless (kwin_wayland --virtual, xdg-desktop-portal with xdg-desktop-portal-kde, and
# kglobalaccel started by the bus), and test_kde.py against the real binary in that session.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=wayland
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset DISPLAY WAYLAND_DISPLAY
logs=$XDG_RUNTIME_DIR/logs/kde
mkdir -p "$logs"
export NOTEWICK_WAYLAND_LOGS=$logs

children=()
stop_children() {  # clients first, the compositor last
  local i
  for ((i = ${#children[@]} - 1; i >= 0; i--)); do kill "${children[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_children EXIT

wait_until() {  # wait_until WHAT COMMAND...: up to 30 s
  local what=$1 i
  shift
  for i in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "FAIL KDE: $what did not come up" >&2
  return 1
}
bus_has() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.GetNameOwner "$1"
}

# scripts/install-deps.sh installs them; a machine set up before they were listed says so.
for need in /usr/bin/kwin_wayland /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde; do
  if [[ ! -x $need ]]; then
    echo "SKIP KDE: $need is not installed (kwin-wayland xdg-desktop-portal-kde qtwayland5)"
    exit 0
  fi
done

# The packaged kwin_wayland carries a file capability (cap_sys_resource) that a container's bounding
# set may lack, and then cannot be started at all; a copy carries none. Its screenshot service
# answers any caller here (test_kde.py reads the screen through it), not only KDE's own programs.
cp /usr/bin/kwin_wayland "$XDG_RUNTIME_DIR/kwin_wayland"
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_QPA_PLATFORM=offscreen "$XDG_RUNTIME_DIR/kwin_wayland" --virtual --width 1280 --height 720 \
  --socket wayland-kde >"$logs/kwin.log" 2>&1 &
children+=($!)
wait_until kwin_wayland test -S "$XDG_RUNTIME_DIR/wayland-kde"
export WAYLAND_DISPLAY=wayland-kde
# The portal back ends the bus starts must reach the compositor; Qt's speak Wayland.
QT_QPA_PLATFORM=wayland dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP \
  XDG_SESSION_TYPE KDE_FULL_SESSION KDE_SESSION_VERSION QT_QPA_PLATFORM
/usr/libexec/xdg-desktop-portal --replace >"$logs/portal.log" 2>&1 &
children+=($!)
wait_until "xdg-desktop-portal" bus_has org.freedesktop.portal.Desktop

python3 "$here/test_kde.py"
