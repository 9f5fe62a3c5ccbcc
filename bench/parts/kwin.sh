#!/usr/bin/env bash
# The KWin pick beside KWin's own D-Bus screenshot, on a private headless KWin with
# XWayland large enough for a 1920 x 1080 window (xlogo, its frame placed at 0,0).
# Usage: bench/parts/kwin.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -x "$build/bench/kwin_pick_bench" ]; then
  echo "skipped: built without the KWin test pieces (plasma-wayland-protocols, libwayland-dev)"
  exit 0
fi
export QT_QPA_PLATFORM=wayland
measure() {
  local size
  for size in 1920x1043 800x563; do
    xlogo -geometry "$size+0+0" &
    local logo=$!
    "$build/bench/kwin_pick_bench" 400 300 2>/dev/null || echo "  the $size run failed"
    kill "$logo"
    wait "$logo" 2>/dev/null || true
  done
}
export -f measure
export build
bash "$here/scripts/kwinsession.sh" run --size 2560x1440 --data "$build/bench/kwin" bash -c measure 2>/dev/null
