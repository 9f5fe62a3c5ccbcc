#!/usr/bin/env bash
# The window grab and the memory twenty grabs hold, on a private X session large
# enough for a 1920 x 1080 window. Usage: bench/parts/grab.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
export QT_QPA_PLATFORM=xcb
bash "$here/scripts/xsession.sh" run --no-wm --size 2560x1440 "$build/bench/grab_bench" 2>/dev/null
bash "$here/scripts/xsession.sh" run --no-wm --size 2560x1440 "$build/bench/grab_bench" memory 2>/dev/null
