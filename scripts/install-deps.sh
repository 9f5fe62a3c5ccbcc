#!/usr/bin/env bash
# Installs the Debian packages q_snap needs: `run` what building and running it
# needs (`make run`), `test` that and what the tests, the fuzzers and the benchmarks
# need besides (`make test`). Safe to run again: only missing packages are installed.
# `list` prints a list's package names, one a line, and installs nothing.
# Usage: install-deps.sh run|test | install-deps.sh list run|test
set -euo pipefail

# Names that differ between Debian releases. The wlroots protocols' XML: a Rust crate's
# sources, the wayland-protocols crate's in Debian 12 and a crate of its own later.
case "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" in
  bookworm) wlr_protocols=librust-wayland-protocols-dev ;;
  *) wlr_protocols=librust-wayland-protocols-wlr-dev ;;
esac

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  libxcb1-dev libxcb-shm0-dev libglib2.0-dev
  # fonts the forms name, mapped by fontconfig
  fonts-ipafont-gothic fontconfig
  # the MIME database the home page link looks ".htm" up in
  shared-mime-info
  # `make run` without a display: a private X display, a sample window, the screenshot
  xvfb openbox xdotool x11-apps x11-utils xauth imagemagick
  # Qt's Wayland platform, for q_snap on a Wayland desktop; on sway and the other
  # wlroots compositors q_snap starts slurp for the press and reads the pixels itself
  # through wlr-screencopy: the protocols' XML (xdg-output's with wayland-protocols,
  # the wlroots ones with a Rust crate), wayland-scanner and the client library,
  # pixman to compose the outputs
  qt6-wayland slurp libwayland-dev wayland-protocols "$wlr_protocols" libpixman-1-dev
  libpng-dev  # the GNOME Shell extension's PNG strips, decoded straight into the picture
)

test_packages=(
  qt6-svg-dev  # the metafile tests compare against Qt's SVG renderer
  # the tests' X clients and clipboard reader
  xterm xclip
  fluxbox  # a second window manager, for how our windows come back after a capture
  # several monitors in one X session: Xorg with the dummy video driver, laid out by xrandr
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # independent readers and writers the tests compare against (ImageMagick: above)
  netpbm libwmf-bin emf2svg
  inkscape  # its own EMF and WMF import, a renderer the metafile tests compare against
  # headless sway sessions for tests: sway, keys from wtype, grim (the independent
  # reader the captures are compared with), the desktop portal with its wlroots backend
  # (PipeWire, and the GTK backend for its Access interface; gdbus starts it); the
  # virtual-pointer client is built from the run list's protocol XML
  sway wtype grim
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire wireplumber fuse3 libglib2.0-bin
  python3  # scripts/make-drop-picture.sh writes the BMP
  xfce4-settings dbus-x11  # a real clipboard manager for the test of the clipboard after exit
  # a headless KDE Plasma compositor with XWayland for the KWin tests, its default window
  # decoration, the fake-input protocol and the Wayland client library our press client
  # is built from (Qt's Wayland platform for q_snap there: above)
  kwin-wayland kwin-style-breeze xwayland plasma-wayland-protocols libwayland-dev dbus
  # a headless GNOME Shell for the GNOME tests (XWayland and the bus: above), its desktop
  # portal backend, and ps for the session script to find what the shell started
  gnome-shell xdg-desktop-portal-gnome procps
  # fuzzing
  clang libclang-rt-dev  # the release's default, as clang is
  # benchmark peers
  maim
  libxcb-xtest0-dev libxcb-damage0-dev  # the end-to-end capture benchmark presses through XTest and watches painting
  qt6-base-private-dev  # the Wayland benchmarks ask the compositor when Qt's frame was shown
  # desktop integration and the Debian package, with their validators; the icon bitmaps
  desktop-file-utils appstream lintian dpkg-dev fakeroot librsvg2-bin
)

usage() { echo "usage: $0 run|test | $0 list run|test" >&2; exit 2; }
listing=false
if [ "${1:-}" = list ]; then
  listing=true
  shift
fi
case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) usage ;;
esac
if $listing; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt or dpkg may be running (an upgrade, a second checkout): wait for it.
lock_wait=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${lock_wait[@]}" update -qq
$SUDO apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
