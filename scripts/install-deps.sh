#!/usr/bin/env bash
# Installs every Debian package that building, running, testing, fuzzing and
# benchmarking q_snap needs. Safe to run again: apt-get skips what is present.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-svg-dev
  libxcb1-dev libxcb-shm0-dev libglib2.0-dev
  # fonts the forms name, mapped by fontconfig
  fonts-ipafont-gothic fontconfig
  # a private X display for tests and for `make run` without a display
  xvfb openbox xdotool x11-apps x11-utils xterm xclip
  xauth
  # several monitors in one X session: Xorg with the dummy video driver, laid out by xrandr
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # independent readers and writers the tests compare against
  imagemagick netpbm libwmf-bin emf2svg
  python3  # scripts/make-drop-picture.sh writes the BMP
  xfce4-settings dbus-x11  # a real clipboard manager for the test of the clipboard after exit
  # a headless KDE Plasma compositor with XWayland for the KWin tests, its default window
  # decoration, the fake-input protocol and the Wayland client library our press client
  # is built from, and Qt's Wayland platform for q_snap there
  kwin-wayland kwin-style-breeze xwayland plasma-wayland-protocols libwayland-dev wayland-protocols qt6-wayland dbus
  # fuzzing
  clang libclang-rt-14-dev
  # benchmark peers
  maim
  # desktop integration and the Debian package, with their validators; the MIME
  # database the home page link looks ".htm" up in; the icon bitmaps
  desktop-file-utils appstream lintian dpkg-dev fakeroot shared-mime-info librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
