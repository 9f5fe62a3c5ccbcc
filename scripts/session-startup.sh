# shellcheck shell=bash
# Sourced by the session scripts: what an X server needs before it starts, and why a
# server that did not start failed, in one line.

# Every X server of the machine puts its socket in this folder, whatever TMPDIR says.
readonly X11_SOCKET_DIR=/tmp/.X11-unix

# The folder's owner and mode, as "owner root, mode 0777"; "missing" when absent.
x11_socket_dir_state() {
  if [ ! -e "$X11_SOCKET_DIR" ] && [ ! -L "$X11_SOCKET_DIR" ]; then
    echo missing
  elif [ -L "$X11_SOCKET_DIR" ] || [ ! -d "$X11_SOCKET_DIR" ]; then
    echo "not a folder ($(stat -c %F "$X11_SOCKET_DIR" 2>/dev/null))"
  else
    stat -c 'owner %U, mode %04a' "$X11_SOCKET_DIR"
  fi
}

# Mends what a server would refuse in the socket folder, where that is safe, and says
# so on standard error (NAME: is the caller's prefix):
# - missing: made as the system makes it, mode 1777;
# - without its sticky bit, and ours or root's while we are root or its owner: the
#   sticky bit alone is added. It only takes from other users the removal of
#   sockets that are not theirs, which is what the bit is for, and an X server run by
#   root sets it itself. Nothing else of a folder made by someone else is changed:
#   its owner stays, and it is never made more open than it is.
# A folder of another user is left alone: the server's refusal is then reported.
prepare_x11_socket_dir() { # NAME
  local name=$1 uid owner mode error
  uid=$(id -u)
  if [ ! -e "$X11_SOCKET_DIR" ] && [ ! -L "$X11_SOCKET_DIR" ]; then
    if error=$(mkdir -m 1777 "$X11_SOCKET_DIR" 2>&1); then
      echo "$name: made $X11_SOCKET_DIR (mode 1777), which was missing" >&2
      return 0
    fi
    # Another session may have made it meanwhile; then it is checked as found.
    if [ ! -d "$X11_SOCKET_DIR" ]; then
      echo "$name: $X11_SOCKET_DIR is missing and could not be made: ${error##*: }" >&2
      return 0
    fi
  fi
  [ -d "$X11_SOCKET_DIR" ] && [ ! -L "$X11_SOCKET_DIR" ] || return 0
  owner=$(stat -c %u "$X11_SOCKET_DIR")
  mode=$(stat -c %a "$X11_SOCKET_DIR")
  [ $((8#$mode & 8#1000)) = 0 ] || return 0
  if { [ "$owner" = 0 ] || [ "$owner" = "$uid" ]; } && { [ "$uid" = 0 ] || [ "$owner" = "$uid" ]; }; then
    if error=$(chmod +t "$X11_SOCKET_DIR" 2>&1); then
      echo "$name: $X11_SOCKET_DIR had no sticky bit (mode $(printf %04d "$mode")); set it, as an X server run by root does" >&2
    else
      echo "$name: $X11_SOCKET_DIR has no sticky bit, and setting it failed: ${error##*: }" >&2
    fi
  fi
}

# Why a server whose log is LOG did not start, in one line: the socket folder's fault
# when the log says so, else the error it ended with: the line after the X server's
# "Fatal server error", or the last line near the log's end that reports an error
# (earlier ones were survived), or the log's last line.
startup_failure_reason() { # LOG
  local log=$1 line
  if grep -q 'has no sticky bit on' "$log" 2>/dev/null; then
    echo "$X11_SOCKET_DIR has no sticky bit ($(x11_socket_dir_state)), and XWayland refuses such a folder (\"has no sticky bit on\"); its owner or root can set it: chmod +t $X11_SOCKET_DIR"
  elif grep -q 'X11-unix is not owned by root or us' "$log" 2>/dev/null; then
    echo "$X11_SOCKET_DIR belongs to another user ($(x11_socket_dir_state)), and XWayland takes only a folder of root or of its own user"
  elif grep -q 'X11-unix does not exist' "$log" 2>/dev/null; then
    echo "$X11_SOCKET_DIR is missing and could not be made, and XWayland needs it"
  elif line=$(grep -A1 'Fatal server error' "$log" 2>/dev/null | grep -v -e 'Fatal server error' -e '^--$' | tail -n 1) \
    && line=$(sed -e 's/(EE)//g' -e 's/^ *//' -e 's/ *$//' <<<"$line") && [ -n "$line" ]; then
    echo "$line"
  elif line=$(tail -n 10 "$log" 2>/dev/null | grep -i -E 'error|fatal|fail|cannot|could not|unable|refus|denied' | tail -n 1) && [ -n "$line" ]; then
    echo "$line"
  elif line=$(grep . "$log" 2>/dev/null | tail -n 1) && [ -n "$line" ]; then
    echo "$line"
  else
    echo "it exited without a word"
  fi
}
