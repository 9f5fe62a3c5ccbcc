#!/usr/bin/env bash
# Makes the README's screenshot: q_snap's main window holding a capture of a sample
# window, photographed on a private X session.
# Usage: screenshot.sh Q_SNAP_BINARY [OUTPUT.png]   (default docs/screenshot.png)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 Q_SNAP_BINARY [OUTPUT.png]" >&2; exit 2; }
binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
output=$(realpath -m "${2:-$here/../docs/screenshot.png}")
# shellcheck source=xdrive.sh
source "$here/xdrive.sh"

start_private_session --size 1024x768

xlogo -geometry 200x150+700+420 -fg darkred &
started+=($!)
QT_QPA_PLATFORM=xcb "$binary" >/dev/null 2>&1 &
started+=($!)
main=$(xdotool search --sync --onlyvisible --name '^q_snap$' | head -1)
sample=$(xdotool search --sync --onlyvisible --class XLogo | head -1)

click_toolbar "$main" capture
wait_until is_unmapped "$main"
read -r px py < <(title_bar_point "$sample")
press_at "$px" "$py"
wait_until is_normal "$main"
# Away from the toolbar, so no tooltip covers it; then let the new window paint.
xdotool mousemove 1000 10
sleep 0.5

mkdir -p "$(dirname "$output")"
xwd -silent -id "$(frame_of "$main")" | convert xwd:- -strip "$output"
echo "$output"
