#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Notewick need.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev nlohmann-json3-dev
  libvips-dev libspdlog-dev libfmt-dev libx11-dev libxext-dev libxtst-dev libglib2.0-dev-bin
  libgtest-dev libgmock-dev ca-certificates
  # front end
  nodejs npm
  # test services and tools: X server, compositor, window manager, input, D-Bus, secret service
  xvfb xauth xdotool x11-utils x11-apps picom openbox dbus dbus-x11 gnome-keyring libsecret-tools
  webkit2gtk-driver chromium python3 python3-pil openssl imagemagick maim fonts-dejavu-core at-spi2-core
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  # node and npm may come from elsewhere on the machine; only ask apt when absent.
  if [[ $pkg == nodejs || $pkg == npm ]] && command -v "${pkg/nodejs/node}" >/dev/null 2>&1; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) == 0 ]] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
