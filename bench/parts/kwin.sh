#!/usr/bin/env bash
# From the press to the capture window on the screen on KWin, beside KWin's own
# interactive capture, on a private headless KWin with XWayland large enough for a
# 1920 x 1080 window (xlogo in colours no form of q_snap uses, its frame at 0,0).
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
    xlogo -bg "#2E8B57" -fg "#C71585" -geometry "$size+0+0" &
    local logo=$!
    "$build/bench/kwin_pick_bench" 400 300 2>/dev/null || echo "  the $size run failed"
    kill "$logo"
    wait "$logo" 2>/dev/null || true
  done
}
export -f measure
export build
bash "$here/scripts/kwinsession.sh" run --size 2560x1440 --data "$build/bench/kwin" bash -c measure 2>/dev/null
