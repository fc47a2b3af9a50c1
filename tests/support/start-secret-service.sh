# Starts a throw-away Secret Service (gnome-keyring's secrets component) on the current
# D-Bus session bus, with an unlocked login keyring whose password is empty.
#
# Source it inside a private session bus, e.g.
#   dbus-run-session -- bash -c 'source tests/support/start-secret-service.sh && ctest ...'
#
# The daemon keeps its keyrings and control socket in a fresh temporary folder, never in the
# user's home, and exits together with the bus. On success it exports
# NOTEWICK_TEST_SECRET_SERVICE (the bus address the keyring serves), which the tests check
# before they write anything; on failure it explains why on standard error and returns 1.
# It changes no shell option of the caller.

nw_start_secret_service() {
  local fail="start-secret-service.sh:"
  if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    echo "$fail DBUS_SESSION_BUS_ADDRESS is unset; run inside dbus-run-session" >&2
    return 1
  fi
  local tool
  for tool in gnome-keyring-daemon secret-tool dbus-send dbus-update-activation-environment; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$fail $tool is not installed (packages gnome-keyring, libsecret-tools, dbus-bin)" >&2
      return 1
    fi
  done

  local home
  home=$(mktemp -d "${TMPDIR:-/tmp}/notewick-keyring.XXXXXX") || {
    echo "$fail cannot create a temporary folder for the keyring" >&2
    return 1
  }
  mkdir -m 700 -p "$home/data" "$home/config" "$home/cache" "$home/run" || return 1

  # Anything the bus starts on demand (e.g. a secrets daemon activated by a client) must also
  # keep away from the real home folder.
  dbus-update-activation-environment HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" || {
    echo "$fail cannot set the activation environment of the session bus" >&2
    return 1
  }

  # --unlock reads the login keyring's password from standard input: a line feed means an
  # empty password (an empty input would leave the keyring locked).
  local output
  output=$(echo "" | env -u GNOME_KEYRING_CONTROL HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
    gnome-keyring-daemon --unlock --components=secrets 2>"$home/daemon.log") || {
    echo "$fail gnome-keyring-daemon failed to start:" >&2
    cat "$home/daemon.log" >&2
    return 1
  }
  # The daemon may print NAME=value lines (its control socket); keep only those.
  local line
  while IFS= read -r line; do
    if [[ $line =~ ^(GNOME_KEYRING_[A-Z_]+)=(.*)$ ]]; then
      export "${BASH_REMATCH[1]}=${BASH_REMATCH[2]}"
    fi
  done <<<"$output"

  # Wait until the daemon owns the service name (asking for the owner starts nothing), then
  # until a probe item can be stored, read back and removed.
  local attempt probe="notewick-probe-$$"
  for ((attempt = 0; attempt < 100; attempt++)); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
      if printf %s "$probe" | secret-tool store --label="Notewick probe" notewick-probe "$probe" 2>/dev/null &&
        [[ $(secret-tool lookup notewick-probe "$probe" 2>/dev/null) == "$probe" ]] &&
        secret-tool clear notewick-probe "$probe" 2>/dev/null; then
        export NOTEWICK_TEST_SECRET_SERVICE="$DBUS_SESSION_BUS_ADDRESS"
        return 0
      fi
    fi
    sleep 0.1
  done
  echo "$fail the secret service did not answer within 10 seconds; daemon output:" >&2
  cat "$home/daemon.log" >&2
  return 1
}

nw_start_secret_service
nw_start_secret_service_status=$?
unset -f nw_start_secret_service
if ((nw_start_secret_service_status != 0)); then
  unset nw_start_secret_service_status
  return 1 2>/dev/null || exit 1
fi
unset nw_start_secret_service_status
