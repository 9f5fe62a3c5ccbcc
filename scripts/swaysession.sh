#!/usr/bin/env bash
# A private sway session: a headless sway with a session bus of its own, optionally
# with the desktop portal's services (PipeWire) beside it.
#
#   swaysession.sh start [--size WxH] [--scale S] [--portal]
#             prints XDG_RUNTIME_DIR=, WAYLAND_DISPLAY=, SWAYSOCK=,
#             DBUS_SESSION_BUS_ADDRESS=, XDG_CURRENT_DESKTOP=, XCURSOR_PATH=, XCURSOR_THEME=, SESSION_PIDS= (eval-able)
#   swaysession.sh stop "SESSION_PIDS" XDG_RUNTIME_DIR
#             stops what start started, by PID, and removes its runtime folder
#   swaysession.sh run [--require PROGRAM]... [start options] COMMAND...
#             runs COMMAND inside a fresh session and returns its exit status; 77
#             (skipped) when sway or a required program is not installed
#
# Readiness is waited for, not guessed: sway runs the config's exec commands once it
# serves clients, and that command writes the display and IPC socket names to a pipe;
# the bus prints its address once it accepts clients. sway refuses to run as
# root: a root caller starts it in a user namespace of its own without root in it.
set -euo pipefail

usage() { sed -n '2,14p' "$0" >&2; exit 2; }

# shellcheck source=stop-pids.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop-pids.sh"
# shellcheck source=session-startup.sh
source "$(dirname "${BASH_SOURCE[0]}")/session-startup.sh"
# shellcheck source=run-in-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/run-in-session.sh"
# shellcheck source=private-tmp.sh
source "$(dirname "${BASH_SOURCE[0]}")/private-tmp.sh"

stop_session() { # "PIDS" RUNTIME_DIR
  # shellcheck disable=SC2086
  stop_pids ${1:-}
  case "${2:-}" in
    */q_snap-sway.*)
      # The document portal, started by the bus, mounts its files there; it ends
      # with the bus, and its mount must not outlive it.
      if mountpoint -q "$2/doc" 2>/dev/null; then
        fusermount3 -u -z "$2/doc" 2>/dev/null || umount -l "$2/doc" 2>/dev/null || true
      fi
      rm -rf "$2"
      ;;
  esac
}

# Reads one line from the fifo $1 written by process $2; empty when it dies first.
read_ready() {
  local fifo=$1 pid=$2 line="" watcher
  # A dead writer never opens the fifo: a watcher opens it on its behalf.
  ( while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done; : >"$fifo" ) >/dev/null 2>&1 &
  watcher=$!
  read -r line <"$fifo" || true
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  printf '%s' "$line"
}

# Every cursor of the session draws nothing. A headless compositor draws the cursor
# into the screen's pixels, where grim and every grab see it, while on a real screen
# it sits on a plane of its own; another program's shot (the portal's chooser) reads
# the screen before the tests can move the pointer away. Written as an Xcursor theme
# named "default", which sway, slurp and Qt's clients all load from XCURSOR_PATH.
write_hidden_cursors() { # FOLDER
  local cursors=$1/icons/default/cursors name names=()
  mkdir -p "$cursors"
  # Magic, header size 16, version 1.0, one table entry: an image of nominal size 24
  # at byte 28. The image: chunk header 36, its type and size again, version 1,
  # 1 by 1, hotspot 0,0, no delay, and its one pixel with alpha 0.
  printf '%b' 'Xcur\x10\x00\x00\x00' '\x00\x00\x01\x00' '\x01\x00\x00\x00' \
    '\x02\x00\xfd\xff' '\x18\x00\x00\x00' '\x1c\x00\x00\x00' \
    '\x24\x00\x00\x00' '\x02\x00\xfd\xff' '\x18\x00\x00\x00' '\x01\x00\x00\x00' \
    '\x01\x00\x00\x00' '\x01\x00\x00\x00' '\x00\x00\x00\x00' '\x00\x00\x00\x00' '\x00\x00\x00\x00' \
    '\x00\x00\x00\x00' >"$cursors/left_ptr"
  # Every name a program may ask for: those of the installed themes and the common ones.
  for name in /usr/share/icons/*/cursors/*; do
    if [ -e "$name" ]; then names+=("${name##*/}"); fi
  done
  names+=(default arrow top_left_arrow left_arrow crosshair cross tcross text xterm pointer hand1 hand2
    grab grabbing openhand closedhand dnd-none dnd-move dnd-copy dnd-link dnd-no-drop no-drop not-allowed
    forbidden wait watch progress left_ptr_watch help question_arrow all-scroll fleur size_all move copy alias
    cell context-menu n-resize s-resize e-resize w-resize ne-resize nw-resize se-resize sw-resize ns-resize
    ew-resize nesw-resize nwse-resize col-resize row-resize size_ver size_hor size_bdiag size_fdiag)
  for name in "${names[@]}"; do
    [ -e "$cursors/$name" ] || ln -s left_ptr "$cursors/$name"
  done
}

start_session() {
  local size=1280x800 scale=1 portal=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --size) size=$2; shift 2 ;;
      --scale) scale=$2; shift 2 ;;
      --portal) portal=1; shift ;;
      *) usage ;;
    esac
  done
  local dir pids=()
  dir=$(mktemp -d "${TMPDIR:-/tmp}/q_snap-sway.XXXXXX")
  chmod 700 "$dir"
  mkfifo "$dir/bus-ready" "$dir/sway-ready"
  export XDG_RUNTIME_DIR=$dir XDG_CURRENT_DESKTOP=sway
  write_hidden_cursors "$dir"
  export XCURSOR_PATH=$dir/icons XCURSOR_THEME=default
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS

  cat >"$dir/config" <<CONFIG
output HEADLESS-1 resolution $size position 0 0 scale $scale
default_border normal 2
focus_follows_mouse no
xwayland disable
# Title bars look the same focused or not: what a grab shows does not depend on
# which window the compositor focused meanwhile.
client.focused #285577 #285577 #ffffff #285577 #285577
client.unfocused #285577 #285577 #ffffff #285577 #285577
client.focused_inactive #285577 #285577 #ffffff #285577 #285577
exec printf '%s %s\\n' "\$WAYLAND_DISPLAY" "\$SWAYSOCK" >"$dir/sway-ready"
CONFIG
  local namespace=()
  [ "$(id -u)" = 0 ] && namespace=(unshare --user)
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    setsid "${namespace[@]}" sway -c "$dir/config" </dev/null >"$dir/sway.log" 2>&1 &
  local sway_pid=$!
  pids+=("$sway_pid")
  local names
  names=$(read_ready "$dir/sway-ready" "$sway_pid")
  if [ -z "$names" ]; then
    echo "swaysession: sway did not start: $(startup_failure_reason "$dir/sway.log")" >&2
    echo "swaysession: sway's log:" >&2
    tail -20 "$dir/sway.log" >&2
    stop_session "${pids[*]}" "$dir"
    return 1
  fi
  export WAYLAND_DISPLAY=${names%% *} SWAYSOCK=${names#* }

  # After sway: the services the bus starts inherit its display. GTK's services
  # leave the accessibility bus alone; starting it can hold them up for seconds.
  export NO_AT_BRIDGE=1 GTK_A11Y=none
  setsid dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus-ready" \
    </dev/null >"$dir/dbus.log" 2>&1 &
  pids+=($!)
  local address
  address=$(read_ready "$dir/bus-ready" "${pids[-1]}")
  if [ -z "$address" ]; then
    echo "swaysession: the session bus did not start: $(startup_failure_reason "$dir/dbus.log")" >&2
    cat "$dir/dbus.log" >&2
    stop_session "${pids[*]}" "$dir"
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS=$address

  if [ "$portal" = 1 ]; then
    # The portal's wlroots backend reads the screen through PipeWire; the portal
    # services themselves are started by the bus when first asked.
    setsid pipewire </dev/null >"$dir/pipewire.log" 2>&1 &
    pids+=($!)
    setsid wireplumber </dev/null >"$dir/wireplumber.log" 2>&1 &
    pids+=($!)
    # Started now, and waited for: on its first start the portal waits for its
    # backends, which may wait on it in turn until a 25-second timeout breaks the knot;
    # a test's own call must not be the one that times out.
    if ! gdbus call --session --timeout 120 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.StartServiceByName org.freedesktop.portal.Desktop 0 >/dev/null 2>"$dir/portal.log"; then
      echo "swaysession: the desktop portal did not start: $(startup_failure_reason "$dir/portal.log")" >&2
      cat "$dir/portal.log" >&2
      stop_session "${pids[*]}" "$dir"
      return 1
    fi
  fi

  echo "XDG_RUNTIME_DIR=$dir"
  echo "WAYLAND_DISPLAY=$WAYLAND_DISPLAY"
  echo "SWAYSOCK=$SWAYSOCK"
  echo "DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'"
  echo "XDG_CURRENT_DESKTOP=sway"
  echo "XCURSOR_PATH=$XCURSOR_PATH"
  echo "XCURSOR_THEME=default"
  echo "SESSION_PIDS='${pids[*]}'"
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
  start) start_session "$@" ;;
  stop) stop_session "$@" ;;
  run)
    arguments=("$@")
    options=()
    required=(sway)
    portal=0
    while [ $# -gt 0 ]; do
      case "$1" in
        --require) required+=("$2"); shift 2 ;;
        --portal) options+=("$1"); portal=1; shift ;;
        --size | --scale) options+=("$1" "$2"); shift 2 ;;
        *) break ;;
      esac
    done
    [ $# -ge 1 ] || usage
    for program in "${required[@]}"; do
      if ! command -v "$program" >/dev/null && [ ! -x "$program" ]; then
        echo "skipped: $program is not installed (scripts/install-deps.sh installs it)"
        exit 77
      fi
    done
    # The portal's wlroots backend writes every screenshot to /tmp/out.png, whichever
    # session asked: two sessions at once (test runs side by side) would read or remove
    # each other's. Where a mount namespace can be had (root), the session and COMMAND
    # get a /tmp of their own, gone when the last of them ends; this checkout, the
    # working folder and COMMAND's program stay reachable should they lie under /tmp.
    if [ "$portal" = 1 ] && [ -z "${QSNAP_SWAY_OWN_TMP:-}" ] && [ "$(id -u)" = 0 ] &&
      unshare --mount true 2>/dev/null; then
      QSNAP_SWAY_OWN_TMP=1 exec unshare --mount --propagation private bash "$0" run "${arguments[@]}"
    fi
    if [ -n "${QSNAP_SWAY_OWN_TMP:-}" ]; then
      unset QSNAP_SWAY_OWN_TMP
      mount_private_tmp "$(dirname "${BASH_SOURCE[0]}")/.." "$PWD" "$1"
    fi
    session=$(start_session "${options[@]}")
    eval "$session"
    export XDG_RUNTIME_DIR WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP XCURSOR_PATH XCURSOR_THEME
    unset DISPLAY
    # Should this script be killed outright (a test runner's timeout), a guard of its
    # own session stops the compositor and the bus once the script is gone.
    script=$$
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; exec bash "$2" stop "$3" "$4"' \
      guard "$script" "$0" "$SESSION_PIDS" "$XDG_RUNTIME_DIR" </dev/null >/dev/null 2>&1 &
    guard=$!
    status=0
    # The guard goes with the session.
    run_then_stop stop_session "$guard $SESSION_PIDS" "$XDG_RUNTIME_DIR" -- "$@" || status=$?
    exit "$status"
    ;;
  *) usage ;;
esac
