# Sourced, with the caller's arguments, by the benchmarks that drive the release test binary's page
# through WebDriver, once they have set `repo`. It runs the caller again on a private session bus
# with a throw-away keyring (as on a desktop: the page looks up the key at start), builds the
# binary (NOTEWICK_BENCH_BUILD names the build folder, configured here when needed), and leaves
# `build` set and the environment of a session without a display of its own.
if [[ -z ${NOTEWICK_BENCH_BUS:-} ]]; then
  exec env NOTEWICK_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
build=${NOTEWICK_BENCH_BUILD:-/tmp/notewick-bench-release}

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_SANITIZE=OFF -DNOTEWICK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 notewick-test >/dev/null
[[ -d $repo/tests/e2e/node_modules ]] || (cd "$repo/tests/e2e" && npm ci --no-audit --no-fund --loglevel=error)

unset DISPLAY WAYLAND_DISPLAY
# No model server of the developer's own is looked for on the usual ports.
export NO_AT_BRIDGE=1 GTK_A11Y=none NOTEWICK_BUILD_DIR=$build NOTEWICK_LOCAL_SERVICE_PORTS=
# shellcheck source=../tests/support/start-secret-service.sh
source "$repo/tests/support/start-secret-service.sh"
