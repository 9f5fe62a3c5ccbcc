#!/usr/bin/env bash
# From the press to the capture window on the screen on sway, beside grim -g "$(slurp)"
# in the same run, on a private headless sway session with a 2560 x 1440 output.
# Usage: bench/parts/sway.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -x "$build/bench/sway_bench" ]; then
  echo "skipped: sway_bench was not built (the virtual pointer's build packages are missing)"
  exit 0
fi
status=0
QT_QPA_PLATFORM=wayland bash "$here/scripts/swaysession.sh" run --require grim --require slurp --size 2560x1440 \
  "$build/bench/sway_bench" 2>/dev/null || status=$?
[ "$status" = 77 ] && echo "skipped: sway, grim or slurp is not installed" && status=0
exit "$status"
