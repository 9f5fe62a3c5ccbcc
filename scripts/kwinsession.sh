#!/usr/bin/env bash
# A private KDE Plasma compositor: headless KWin (virtual output, software OpenGL)
# with XWayland, on a D-Bus session bus of its own.
#
#   kwinsession.sh run [--size WxH] [--data DIR]... [--config DIR] COMMAND...
#             runs COMMAND inside a fresh session and returns its exit status;
#             77 (skipped) when KWin or XWayland is not installed
#
# COMMAND gets WAYLAND_DISPLAY, DISPLAY (XWayland), XDG_RUNTIME_DIR and
# DBUS_SESSION_BUS_ADDRESS. Each --data DIR is searched first for desktop entries
# (DIR/applications): KWin grants its restricted interfaces by them. Files in
# --config DIR (kwinrulesrc, ...) are KWin's configuration.
#
# Readiness is waited for, not guessed: KWin starts the command it is given once its
# Wayland socket and XWayland accept clients, and that command reports back through
# a fifo. Everything is stopped by PID; nothing of the caller's session is touched.
set -euo pipefail

usage() { sed -n '2,14p' "$0" >&2; exit 2; }

# shellcheck source=stop-pids.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop-pids.sh"
# shellcheck source=session-startup.sh
source "$(dirname "${BASH_SOURCE[0]}")/session-startup.sh"
# shellcheck source=run-in-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/run-in-session.sh"

# Inside the private bus: KWin, then COMMAND once KWin is ready.
inside() { # DIR WIDTH HEIGHT COMMAND...
  local dir=$1 width=$2 height=$3
  shift 3
  mkfifo "$dir/ready"
  printf '#!/bin/sh\necho "$WAYLAND_DISPLAY $DISPLAY" >"%s"\n' "$dir/ready" >"$dir/announce"
  chmod +x "$dir/announce"
  # A plain copy: the packaged binary carries file capabilities, which the kernel
  # refuses to a root process without them ("Operation not permitted").
  cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
  KWIN_COMPOSE=O2 LIBGL_ALWAYS_SOFTWARE=1 setsid "$dir/kwin_wayland" --virtual --xwayland --no-lockscreen \
    --no-global-shortcuts --no-kactivities --width "$width" --height "$height" "$dir/announce" \
    </dev/null >"$dir/kwin.log" 2>&1 &
  local kwin_pid=$!
  echo "$kwin_pid" >"$dir/kwin.pid"
  # A KWin that dies never runs the announcement: a watcher opens the fifo instead.
  ( while kill -0 "$kwin_pid" 2>/dev/null; do sleep 0.2; done; : >"$dir/ready" ) >/dev/null 2>&1 &
  local watcher=$! displays=""
  read -r displays <"$dir/ready" || true
  kill "$watcher" 2>/dev/null || true
  read -r WAYLAND_DISPLAY DISPLAY <<<"$displays" || true
  # KWin 5 ends when XWayland does not start; KWin 6 goes on without X and runs the
  # command with an empty DISPLAY.
  local failed=""
  if [ -z "$WAYLAND_DISPLAY" ]; then
    failed=KWin
  elif [ -z "$DISPLAY" ]; then
    failed=XWayland
  fi
  if [ -n "$failed" ]; then
    echo "kwinsession: $failed did not start: $(startup_failure_reason "$dir/kwin.log")" >&2
    echo "kwinsession: KWin's log:" >&2
    cat "$dir/kwin.log" >&2
    stop_pids "$kwin_pid"
    return 1
  fi
  export WAYLAND_DISPLAY DISPLAY
  # COMMAND leaves its PID for the script outside the bus.
  local status=0
  run_then_stop stop_pids "$kwin_pid" -- bash -c 'echo $$ >"$0"; exec "$@"' "$dir/command.pid" "$@" || status=$?
  # Not when stopped from outside: the folder may be gone by now.
  if [ "$status" != 0 ] && [ "$status" != 143 ]; then
    echo "kwinsession: KWin's log:" >&2
    tail -n 40 "$dir/kwin.log" >&2
  fi
  return "$status"
}

run_session() {
  local size=1024x768 data="" config=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --size) size=$2; shift 2 ;;
      --data) data="$data$(realpath -m "$2"):"; shift 2 ;;
      --config) config=$(realpath "$2"); shift 2 ;;
      --) shift; break ;;
      -*) usage ;;
      *) break ;;
    esac
  done
  [ $# -ge 1 ] || usage
  local tool
  for tool in kwin_wayland Xwayland dbus-run-session; do
    if ! command -v "$tool" >/dev/null; then
      echo "kwinsession: skipped: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
  # XWayland's socket goes there; KWin gives up without a sound folder.
  prepare_x11_socket_dir kwinsession
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/q_snap-kwin.XXXXXX")
  mkdir -m 700 "$dir/runtime"
  mkdir -p "$dir/config" "$dir/data" "$dir/cache"
  # No animations: a window is on the screen as it is the moment KWin maps it.
  printf '[KDE]\nAnimationDurationFactor=0\n' >"$dir/config/kdeglobals"
  [ -n "$config" ] && cp -r "$config/." "$dir/config/"
  provide_applications_menu "$dir/config"
  # A timeout's signal reaches only us: the command and KWin are stopped by the PIDs
  # they left (gone already when the bus ended by itself).
  local status=0
  run_then_stop stop_left_behind "$dir" -- env XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
    XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" \
    XDG_DATA_DIRS="$data${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
    dbus-run-session -- bash "$0" inside "$dir" "${size%x*}" "${size#*x}" "$@" || status=$?
  return "$status"
}

# KWin finds a program's desktop entry, and so what it grants the program, through
# the KDE Frameworks' index of applications. From version 6 on that index holds only
# what the XDG applications menu takes in; a Plasma desktop ships that menu, KWin
# alone does not. A session that has none gets one that takes in every entry.
provide_applications_menu() { # CONFIG_HOME
  local menu="menus/${XDG_MENU_PREFIX:-}applications.menu" folder folders
  IFS=: read -r -a folders <<<"$1:${XDG_CONFIG_DIRS:-/etc/xdg}"
  for folder in "${folders[@]}"; do
    [ -n "$folder" ] && [ -f "$folder/$menu" ] && return 0
  done
  mkdir -p "$1/menus"
  cat >"$1/$menu" <<'EOF'
<Menu>
  <Name>Applications</Name>
  <DefaultAppDirs/>
  <Include><All/></Include>
</Menu>
EOF
}

stop_left_behind() { # DIR
  stop_pids "$(cat "$1/command.pid" 2>/dev/null)" "$(cat "$1/kwin.pid" 2>/dev/null)"
  rm -rf "$1"
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
  run) run_session "$@" ;;
  inside) inside "$@" ;;
  *) usage ;;
esac
