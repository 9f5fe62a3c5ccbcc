#!/usr/bin/env bash
# A private X session: Xvfb on a free display with a window manager (openbox unless told).
#
#   xsession.sh start [--no-wm | --wm openbox|fluxbox] [--no-shm] [--size WxH] [--depth D]
#             [--monitors WxH,WxH...]
#             prints DISPLAY=, XAUTHORITY=, XVFB_PID= (the X server's), WM_PID= (eval-able)
#   xsession.sh stop XVFB_PID WM_PID XAUTHORITY
#             stops what start started, by PID, and removes its cookie file
#   xsession.sh run [start options] COMMAND...
#             runs COMMAND inside a fresh session and returns its exit status
#
# --monitors: Xvfb has one monitor only, so the server is Xorg with the dummy video
# driver, its outputs laid out left to right at the given sizes. Where Xorg or the
# driver is absent, or the caller is not root, run exits with 77 (skipped).
#
# Readiness is waited for, not guessed: Xvfb writes its display number to a pipe once
# it accepts clients (-displayfd), and openbox runs its --startup command once it
# manages the screen; fluxbox, which runs no such command, is ready once it has put
# its _NET_SUPPORTING_WM_CHECK window on the root. Only clients holding the session's
# cookie may connect.
set -euo pipefail

usage() { sed -n '2,15p' "$0" >&2; exit 2; }
readonly SKIPPED=77

# shellcheck source=stop-pids.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop-pids.sh"
# shellcheck source=session-startup.sh
source "$(dirname "${BASH_SOURCE[0]}")/session-startup.sh"
# shellcheck source=run-in-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/run-in-session.sh"

stop_session() { # XVFB_PID WM_PID XAUTHORITY
  stop_pids "${1:-}" "${2:-}"
  case "${3:-}" in
    */q_snap-xauth.*) rm -f "$3" ;;
  esac
}

# The dummy driver's configuration: no input devices of the host, room for every
# monitor side by side.
dummy_config() { # DEPTH
  cat <<EOF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 131072
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth $1
  SubSection "Display"
    Depth $1
    Virtual 8192 4096
  EndSubSection
EndSection
EOF
}

# Gives the dummy outputs DUMMY0, DUMMY1... the sizes WxH,WxH... left to right.
layout_monitors() { # WxH,WxH...
  local sizes previous="" i=0 size w h ht vt khz mode
  IFS=, read -r -a sizes <<<"$1"
  for size in "${sizes[@]}"; do
    w=${size%x*} h=${size#*x}
    ht=$((w + 160)) vt=$((h + 30)) khz=$(((w + 160) * (h + 30) * 60 / 1000))
    mode="qsnap-$i-$size"
    xrandr --newmode "$mode" "$((khz / 1000)).$(printf %03d $((khz % 1000)))" \
      "$w" "$((w + 16))" "$((w + 96))" "$ht" "$h" "$((h + 3))" "$((h + 8))" "$vt" || return 1
    xrandr --addmode "DUMMY$i" "$mode" || return 1
    xrandr --output "DUMMY$i" --mode "$mode" ${previous:+--right-of "$previous"} || return 1
    previous="DUMMY$i"
    i=$((i + 1))
  done
}

start_session() {
  local wm=openbox size=1280x1024 depth=24 extensions=() monitors=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --no-wm) wm=""; shift ;;
      --wm)
        case "$2" in openbox | fluxbox) wm=$2 ;; *) usage ;; esac
        shift 2 ;;
      --no-shm) extensions+=(-extension MIT-SHM); shift ;; # as over a network
      --size) size=$2; shift 2 ;;
      --depth) depth=$2; shift 2 ;;
      --monitors) monitors=$2; shift 2 ;;
      *) usage ;;
    esac
  done
  if [ -n "$monitors" ]; then
    local missing=""
    command -v Xorg >/dev/null || missing="Xorg (xserver-xorg-core)"
    [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || missing="the dummy video driver (xserver-xorg-video-dummy)"
    command -v xrandr >/dev/null || missing="xrandr (x11-xserver-utils)"
    if [ -n "$missing" ]; then
      echo "xsession: several monitors need $missing, which is not installed" >&2
      return $SKIPPED
    fi
    # Debian's Xorg wrapper starts the server only for root or a console user, and
    # only root may name a configuration file by its full path.
    if [ "$(id -u)" -ne 0 ]; then
      echo "xsession: several monitors need Xorg, which only root may start here" >&2
      return $SKIPPED
    fi
  fi
  # The server's socket goes there.
  prepare_x11_socket_dir xsession
  local dir auth cookie
  dir=$(mktemp -d "${TMPDIR:-/tmp}/q_snap-xsession.XXXXXX")
  mkfifo "$dir/display" "$dir/wm-ready"
  # The server takes every cookie in its file whatever display it names; clients look
  # theirs up by display number, added once the number is known.
  auth=$(mktemp "${TMPDIR:-/tmp}/q_snap-xauth.XXXXXX")
  cookie=$(mcookie)
  xauth -q -f "$auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

  local server=(Xvfb -screen 0 "${size}x${depth}")
  if [ -n "$monitors" ]; then
    dummy_config "$depth" >"$dir/xorg.conf"
    # -sharevts: stay on the current virtual terminal, never switching the console.
    server=(Xorg -config "$dir/xorg.conf" -logfile "$dir/xorg.log" -sharevts -novtswitch -depth "$depth")
  fi
  # setsid: the session outlives the shell that started it and gets no terminal signals.
  setsid "${server[@]}" -displayfd 3 -auth "$auth" -nolisten tcp -noreset "${extensions[@]}" \
    3>"$dir/display" </dev/null >"$dir/server.log" 2>&1 &
  local xvfb_pid=$!
  local number=""
  read -r number <"$dir/display" || true
  if [ -z "$number" ]; then
    echo "xsession: ${server[0]} did not start: $(startup_failure_reason "$dir/server.log")" >&2
    echo "xsession: ${server[0]}'s output:" >&2
    cat "$dir/server.log" >&2
    stop_session "$xvfb_pid" 0 "$auth"
    rm -rf "$dir"
    return 1
  fi
  xauth -q -f "$auth" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
  if [ -n "$monitors" ] && ! DISPLAY=":$number" XAUTHORITY="$auth" layout_monitors "$monitors" >&2; then
    echo "xsession: the monitors $monitors could not be laid out" >&2
    stop_session "$xvfb_pid" 0 "$auth"
    rm -rf "$dir"
    return 1
  fi

  local wm_pid=0
  if [ -n "$wm" ]; then
    if [ "$wm" = openbox ]; then
      printf '#!/bin/sh\necho ready >"%s"\n' "$dir/wm-ready" >"$dir/announce"
      chmod +x "$dir/announce"
      DISPLAY=":$number" XAUTHORITY="$auth" setsid openbox --sm-disable --startup "$dir/announce" \
        </dev/null >"$dir/wm.log" 2>&1 &
      wm_pid=$!
    else
      # Its settings go to a home of its own, not the user's.
      mkdir "$dir/home"
      DISPLAY=":$number" XAUTHORITY="$auth" HOME="$dir/home" setsid fluxbox \
        </dev/null >"$dir/wm.log" 2>&1 &
      wm_pid=$!
      ( until DISPLAY=":$number" XAUTHORITY="$auth" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null \
          | grep -q 'window id'; do
          kill -0 "$wm_pid" 2>/dev/null || exit 0
          sleep 0.05
        done
        echo ready >"$dir/wm-ready" ) >/dev/null 2>&1 &
    fi
    local ready=""
    # A dead window manager never announces itself, so a watcher opens the fifo on its
    # behalf to end the wait.
    ( while kill -0 "$wm_pid" 2>/dev/null; do sleep 0.2; done; : >"$dir/wm-ready" ) >/dev/null 2>&1 &
    local watcher=$!
    read -r ready <"$dir/wm-ready" || true
    kill "$watcher" 2>/dev/null || true
    if [ "$ready" != ready ]; then
      echo "xsession: $wm did not start: $(startup_failure_reason "$dir/wm.log")" >&2
      echo "xsession: $wm's output:" >&2
      cat "$dir/wm.log" >&2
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
        --size | --depth | --monitors | --wm) options+=("$1" "$2"); shift 2 ;;
        *) break ;;
      esac
    done
    [ $# -ge 1 ] || usage
    session=$(start_session "${options[@]}") || exit $?
    eval "$session"
    export DISPLAY XAUTHORITY
    status=0
    run_then_stop stop_session "$XVFB_PID" "$WM_PID" "$XAUTHORITY" -- "$@" || status=$?
    exit "$status"
    ;;
  *) usage ;;
esac
