#!/usr/bin/env bash
# What `make run` shows where no display is usable: a private X session with a sample
# window, q_snap capturing that window and saving the picture through its save dialog,
# and a screenshot of the result. Everything it starts is stopped at the end.
# Usage: demo.sh Q_SNAP_BINARY
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 Q_SNAP_BINARY" >&2; exit 2; }
binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xdrive.sh
source "$here/xdrive.sh"

out=$(mktemp -d /tmp/q_snap-demo-XXXX)
start_private_session

xlogo -geometry 240x180+640+360 -fg darkred &
started+=($!)
QT_QPA_PLATFORM=xcb "$binary" >"$out/q_snap.log" 2>&1 &
qsnap_pid=$!
started+=("$qsnap_pid")
main=$(xdotool search --sync --onlyvisible --name '^q_snap$' | head -1)
sample=$(xdotool search --sync --onlyvisible --class XLogo | head -1)
echo "q_snap is up on $DISPLAY; capturing the xlogo window"

# Auto-save on: the save dialog opens by itself after the grab.
click_toolbar "$main" auto-save
click_toolbar "$main" capture
wait_until is_unmapped "$main"
read -r px py < <(title_bar_point "$sample")
press_at "$px" "$py"

dialog=""
wait_until other_window "$qsnap_pid" "$main"
dialog=$(other_window "$qsnap_pid" "$main")
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key --window "$dialog" ctrl+a
xdotool type --delay 5 "$out/capture.bmp"
xdotool key Return
wait_until test -s "$out/capture.bmp"
wait_until no_other_window "$qsnap_pid" "$main"
# The capture window repaints with its new caption after the dialog has gone.
sleep 0.5
xwd -root -silent | convert xwd:- "$out/screenshot.png"

echo "saved picture: $out/capture.bmp ($(identify -format '%wx%h %m' "$out/capture.bmp"))"
echo "screenshot:    $out/screenshot.png"
