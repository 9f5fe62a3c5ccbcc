#!/usr/bin/env bash
# A private X session: Xvfb on a free display with openbox managing it.
#
#   xsession.sh start [--no-wm] [--no-shm] [--size WxH] [--depth D]
#             prints DISPLAY=, XAUTHORITY=, XVFB_PID=, WM_PID= (eval-able)
#   xsession.sh stop XVFB_PID WM_PID XAUTHORITY
#             stops what start started, by PID, and removes its cookie file
#   xsession.sh run [start options] COMMAND...
#             runs COMMAND inside a fresh session and returns its exit status
#
# Readiness is waited for, not guessed: Xvfb writes its display number to a pipe once
# it accepts clients (-displayfd), and openbox runs its --startup command once it
# manages the screen. Only clients holding the session's cookie may connect.
set -euo pipefail

usage() { sed -n '2,10p' "$0" >&2; exit 2; }

# Stops the given PIDs together: SIGTERM, up to five seconds, then SIGKILL.
stop_pids() {
  local pids=() pid i alive
  for pid in "$@"; do
    [ -n "$pid" ] && [ "$pid" != 0 ] && pids+=("$pid")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for i in $(seq 1 100); do
    alive=0
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null && alive=1
    done
    [ "$alive" = 1 ] || break
    sleep 0.05
  done
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
}

stop_session() { # XVFB_PID WM_PID XAUTHORITY
  stop_pids "${1:-}" "${2:-}"
  case "${3:-}" in
    */q_snap-xauth.*) rm -f "$3" ;;
  esac
}

start_session() {
  local with_wm=1 size=1280x1024 depth=24 extensions=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --no-wm) with_wm=0; shift ;;
      --no-shm) extensions+=(-extension MIT-SHM); shift ;; # as over a network
      --size) size=$2; shift 2 ;;
      --depth) depth=$2; shift 2 ;;
      *) usage ;;
    esac
  done
  local dir auth cookie
  dir=$(mktemp -d "${TMPDIR:-/tmp}/q_snap-xsession.XXXXXX")
  mkfifo "$dir/display" "$dir/wm-ready"
  # The server takes every cookie in its file whatever display it names; clients look
  # theirs up by display number, added once the number is known.
  auth=$(mktemp "${TMPDIR:-/tmp}/q_snap-xauth.XXXXXX")
  cookie=$(mcookie)
  xauth -q -f "$auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

  # setsid: the session outlives the shell that started it and gets no terminal signals.
  setsid Xvfb -displayfd 3 -auth "$auth" -screen 0 "${size}x${depth}" -nolisten tcp -noreset "${extensions[@]}" \
    3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  local xvfb_pid=$!
  local number=""
  read -r number <"$dir/display" || true
  if [ -z "$number" ]; then
    echo "xsession: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    stop_session "$xvfb_pid" 0 "$auth"
    rm -rf "$dir"
    return 1
  fi
  xauth -q -f "$auth" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"

  local wm_pid=0
  if [ "$with_wm" = 1 ]; then
    printf '#!/bin/sh\necho ready >"%s"\n' "$dir/wm-ready" >"$dir/announce"
    chmod +x "$dir/announce"
    DISPLAY=":$number" XAUTHORITY="$auth" setsid openbox --sm-disable --startup "$dir/announce" \
      </dev/null >"$dir/openbox.log" 2>&1 &
    wm_pid=$!
    local ready=""
    # The fifo's writer is openbox's startup command; a dead openbox never opens
    # it, so a watcher opens it on its behalf to end the wait.
    ( while kill -0 "$wm_pid" 2>/dev/null; do sleep 0.2; done; : >"$dir/wm-ready" ) >/dev/null 2>&1 &
    local watcher=$!
    read -r ready <"$dir/wm-ready" || true
    kill "$watcher" 2>/dev/null || true
    if [ "$ready" != ready ]; then
      echo "xsession: openbox did not start:" >&2
      cat "$dir/openbox.log" >&2
      stop_session "$xvfb_pid" "$wm_pid" "$auth"
      rm -rf "$dir"
      return 1
    fi
  fi
  rm -rf "$dir"
  echo "DISPLAY=:$number"
  echo "XAUTHORITY=$auth"
  echo "XVFB_PID=$xvfb_pid"
  echo "WM_PID=$wm_pid"
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
  start) start_session "$@" ;;
  stop) stop_session "$@" ;;
  run)
    options=()
    while [ $# -gt 0 ]; do
      case "$1" in
        --no-wm | --no-shm) options+=("$1"); shift ;;
        --size | --depth) options+=("$1" "$2"); shift 2 ;;
        *) break ;;
      esac
    done
    [ $# -ge 1 ] || usage
    session=$(start_session "${options[@]}")
    eval "$session"
    export DISPLAY XAUTHORITY
    # Waited for in the background so that a timeout's signal still stops the session.
    "$@" &
    child=$!
    trap 'kill -TERM "$child" 2>/dev/null; stop_session "$XVFB_PID" "$WM_PID" "$XAUTHORITY"; exit 143' TERM INT HUP
    status=0
    wait "$child" || status=$?
    trap - TERM INT HUP
    stop_session "$XVFB_PID" "$WM_PID" "$XAUTHORITY"
    exit "$status"
    ;;
  *) usage ;;
esac
