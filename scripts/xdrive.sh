# Driving q_snap on an X display the way a user would, with xdotool: sourced by
# demo.sh and screenshot.sh. Needs DISPLAY set.

QSNAP_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Toolbar buttons: left edge of the client area to the button's middle. The toolbar
# starts 5 pixels in, buttons are 39 wide, separators 8, 8 and 46.
declare -A QSNAP_TOOLBAR=([capture]=25 [save]=72 [numbered-save]=119 [auto-save]=204 [auto-close]=243)
# Below a menu bar of any usual height, inside the 38-pixel-high buttons.
QSNAP_TOOLBAR_Y=45

# wait_until COMMAND...: retries COMMAND for up to ten seconds.
wait_until() {
  local i
  for i in $(seq 1 200); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $*" >&2
  return 1
}

# window_origin WINDOW: "X Y" of the window's top-left corner on the screen.
window_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

# press_at X Y [BUTTON]
press_at() {
  xdotool mousemove "$1" "$2" click "${3:-1}"
}

# click_toolbar WINDOW BUTTON: BUTTON is a key of QSNAP_TOOLBAR.
click_toolbar() {
  local x y
  read -r x y < <(window_origin "$1")
  press_at $((x + QSNAP_TOOLBAR[$2])) $((y + QSNAP_TOOLBAR_Y))
}

# wm_state WINDOW: Normal, Iconic or Withdrawn.
wm_state() {
  xprop -id "$1" WM_STATE | awk '/window state:/ { print $3 }'
}
is_normal() { [ "$(wm_state "$1")" = Normal ]; }
# is_unmapped WINDOW: off the screen, as q_snap's windows are while a capture is armed.
is_unmapped() { xwininfo -id "$1" | grep -q 'Map State: IsUnMapped'; }

# other_window PID WINDOW: a visible window of process PID besides WINDOW (a dialog).
other_window() {
  xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$2" | head -1 | grep .
}
no_other_window() { ! other_window "$@"; }

# title_bar_point WINDOW: a point on the title bar above a framed client window.
title_bar_point() {
  local x y width
  read -r x y < <(window_origin "$1")
  width=$(xwininfo -id "$1" | awk '/Width:/ { print $2 }')
  echo $((x + width / 2)) $((y - 8))
}

# frame_of WINDOW: the window manager's frame around a client window.
frame_of() {
  xwininfo -children -id "$1" | awk '/Parent window id:/ { print $4 }'
}

# start_private_session [xsession.sh options]: a private X session for this script,
# with DISPLAY and XAUTHORITY exported; programs whose PIDs the caller adds to
# `started` are stopped with it when the script exits.
start_private_session() {
  eval "$(bash "$QSNAP_SCRIPTS/xsession.sh" start "$@")"
  export DISPLAY XAUTHORITY
  started=()
  trap 'stop_private_session' EXIT
}
stop_private_session() {
  [ ${#started[@]} -gt 0 ] && kill "${started[@]}" 2>/dev/null
  bash "$QSNAP_SCRIPTS/xsession.sh" stop "$XVFB_PID" "$WM_PID" "$XAUTHORITY"
}
