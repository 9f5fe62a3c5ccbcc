#!/usr/bin/env bash
# From the press on a window to q_snap's capture window painted with its picture,
# for the first grab of a session and for later ones, beside the floor measured in
# the same run, on a private X session with a window manager large enough for a
# 1920 x 1080 window. Usage: bench/parts/capture.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
export QT_QPA_PLATFORM=xcb
bash "$here/scripts/xsession.sh" run --size 2560x1440 \
  "$build/bench/capture_e2e" "$build/q_snap" "$build/bench/empty_mdi_window" 800x600 1920x1080
