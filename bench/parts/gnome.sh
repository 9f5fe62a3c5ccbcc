#!/usr/bin/env bash
# From the press to the capture window on the screen on GNOME, through q_snap's shell
# extension, beside GNOME Shell's own screenshot of the same rectangle in the same run,
# on a private headless GNOME Shell with a 2560 x 1440 screen. Unsafe mode opens the
# shell's screenshots to the benchmark's reference and its look at the screen.
# Usage: bench/parts/gnome.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -x "$build/bench/gnome_pick_bench" ]; then
  echo "skipped: gnome_pick_bench was not built"
  exit 0
fi
status=0
# The shell's own chatter is kept out of the figures, and shown when the run failed.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1 bash "$here/scripts/gnomesession.sh" run --unsafe \
  --size 2560x1440 --data "$build/bench/gnome" --extension q_snap@example.org \
  "$build/bench/gnome_pick_bench" 2>"$errors" || status=$?
if [ "$status" = 77 ]; then
  echo "skipped: GNOME Shell is not installed"
  status=0
elif [ "$status" != 0 ]; then
  echo "gnome_pick_bench failed (status $status):"
  grep -v -e '^Window manager warning' -e '^(gnome-shell:' -e '^GNOME Shell-' -e '^libmutter' -e '^Errors from xkbcomp' \
    -e '^$' "$errors" | tail -n 25
fi
exit "$status"
