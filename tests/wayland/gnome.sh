#!/usr/bin/env bash
# The GNOME part of the Wayland end-to-end tests, run by run.sh on its private bus: GNOME Shell
# headless (mutter's headless back end, one virtual monitor, no GPU), xdg-desktop-portal with
# xdg-desktop-portal-gnome, and test_gnome.py against the real binary in that session.
# GNOME Shell's UI needs logind on the system bus, which a container has not: a private system bus
# with python-dbusmock's logind stands in for it (nothing else of the system bus is used).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset DISPLAY WAYLAND_DISPLAY
logs=$XDG_RUNTIME_DIR/logs/gnome
mkdir -p "$logs"
export NOTEWICK_WAYLAND_LOGS=$logs

children=()
stop_children() {  # clients first, the compositor last, the system bus after it
  local i
  for ((i = ${#children[@]} - 1; i >= 0; i--)); do kill "${children[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_children EXIT

wait_until() {  # wait_until WHAT COMMAND...: up to 60 s (the shell and the portal share two busy cores in CI)
  local what=$1 i
  shift
  for i in $(seq 600); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "FAIL GNOME: $what did not come up" >&2
  return 1
}
bus_has() {
  gdbus call "${2:---session}" -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.GetNameOwner "$1"
}

# scripts/install-deps.sh installs them; a machine set up before they were listed says so.
for need in /usr/bin/gnome-shell /usr/libexec/xdg-desktop-portal-gnome /usr/lib/python3/dist-packages/dbusmock; do
  if [[ ! -e $need ]]; then
    echo "SKIP GNOME: $need is not installed (gnome-shell xdg-desktop-portal-gnome python3-dbusmock)"
    exit 0
  fi
done

system_bus=$XDG_RUNTIME_DIR/gnome-system-bus
cat >"$XDG_RUNTIME_DIR/gnome-system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --nofork --config-file="$XDG_RUNTIME_DIR/gnome-system-bus.conf" >"$logs/system-bus.log" 2>&1 &
children+=($!)
wait_until "the private system bus" test -S "$system_bus"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$system_bus
python3 -m dbusmock --system --template logind >"$logs/logind.log" 2>&1 &
children+=($!)
wait_until "the stand-in logind" bus_has org.freedesktop.login1 --system

gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x720 --wayland-display wayland-gnome \
  >"$logs/gnome-shell.log" 2>&1 &
children+=($!)
wait_until gnome-shell test -S "$XDG_RUNTIME_DIR/wayland-gnome"
export WAYLAND_DISPLAY=wayland-gnome
# The shell's UI says when it has started (its screenshot service is exported earlier, and the
# GNOME portal started before the UI was up took over a minute on two busy cores, or never came).
wait_until "GNOME Shell's UI" grep -q "GNOME Shell started" "$logs/gnome-shell.log"
wait_until "GNOME Shell's screenshot service" gdbus introspect --session -d org.gnome.Shell -o /org/gnome/Shell/Screenshot
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DBUS_SYSTEM_BUS_ADDRESS
/usr/libexec/xdg-desktop-portal --replace >"$logs/portal.log" 2>&1 &
children+=($!)
wait_until "xdg-desktop-portal" bus_has org.freedesktop.portal.Desktop

python3 "$here/test_gnome.py"
