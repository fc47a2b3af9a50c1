#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Notewick need.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format clang-tidy
  # clang's omp.h, with which clang-tidy reads the OpenMP code (the OCR)
  libomp-14-dev
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev nlohmann-json3-dev
  libvips-dev libpng-dev zlib1g-dev libspdlog-dev libfmt-dev libx11-dev libxext-dev libxrandr-dev libxdamage-dev libxtst-dev libglib2.0-dev-bin
  libgtest-dev libgmock-dev ca-certificates libayatana-appindicator3-dev
  # reading the words of a screenshot for the score: tesseract and its English model
  libtesseract-dev tesseract-ocr-eng
  # packaging: the .deb (dpkg-shlibdeps needs file), its validators, the icons' renderers
  dpkg-dev file desktop-file-utils appstream lintian librsvg2-bin icnsutils
  # front end
  nodejs npm
  # test services and tools: X server, compositor, window manager, input, D-Bus, secret service
  xvfb xauth xdotool xclip x11-utils x11-apps x11-xserver-utils picom openbox dbus dbus-x11 gnome-keyring libsecret-tools
  webkit2gtk-driver chromium python3 python3-pil openssl imagemagick maim fonts-dejavu-core at-spi2-core
  # the Wayland session of the tests: compositor, portals and their back ends, screen grabs, keys
  sway pipewire xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk grim wtype
  # KDE Plasma's own pieces for the second Wayland session of the tests (kglobalaccel comes with kwin)
  kwin-wayland xdg-desktop-portal-kde qtwayland5
  # GNOME Shell's for the third (headless; logind on a private system bus from python-dbusmock)
  gnome-shell xdg-desktop-portal-gnome python3-dbusmock
  # reading the page off the Wayland rigs' screen grabs (no WebDriver there): tesseract's command
  tesseract-ocr
  python3-gi python3-gi-cairo gir1.2-gtk-3.0 libwayland-dev libglib2.0-bin
  # the local model server of the tests (scripts/model-server.sh): a virtual environment for PyPI packages
  python3-venv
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
