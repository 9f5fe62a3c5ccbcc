#!/usr/bin/env bash
# A private GNOME session: a headless GNOME Shell (virtual monitor, software rendering)
# with XWayland, on a system bus and a session bus of its own.
#
#   gnomesession.sh run [--size WxH] [--data DIR]... [--extension UUID]... [--unsafe]
#                       [--command-ends-shell] COMMAND...
#             runs COMMAND inside a fresh session and returns its exit status;
#             77 (skipped) when GNOME Shell, XWayland or the bus is not installed
#
# COMMAND gets WAYLAND_DISPLAY, DISPLAY (XWayland), XAUTHORITY, XDG_RUNTIME_DIR,
# DBUS_SESSION_BUS_ADDRESS, DBUS_SYSTEM_BUS_ADDRESS, XDG_CURRENT_DESKTOP=GNOME and
# XDG_SESSION_TYPE=wayland. Each --data DIR is searched first for shell extensions
# (DIR/gnome-shell/extensions) and desktop entries; each --extension is enabled before
# the shell starts. --unsafe opens the shell's restricted interfaces (its screenshots)
# to every client: for the tests' reference pixels only. With --command-ends-shell,
# COMMAND ends the shell itself (SIGTERM, as the end of a session does) and ends once
# the shell has gone; the session then also fails when the shell did not end cleanly
# (a status other than 0, or JavaScript errors or Clutter's critical warnings logged).
#
# Readiness is waited for, not guessed: the shell owns org.gnome.Shell once it serves,
# logs the end of its start-up, and COMMAND starts once the overview the shell starts
# in has gone. Everything is stopped by PID; nothing of the caller's session is touched.
set -euo pipefail

usage() { sed -n '2,22p' "$0" >&2; exit 2; }

# shellcheck source=stop-pids.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop-pids.sh"
# shellcheck source=session-startup.sh
source "$(dirname "${BASH_SOURCE[0]}")/session-startup.sh"
# shellcheck source=run-in-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/run-in-session.sh"

# A bound for failures only: each wait ends at its event, however loaded the machine.
readonly STARTUP_LIMIT=120

# The PIDs of every descendant of the given processes, deepest last.
descendants() { # PID...
  local pid child
  for pid in "$@"; do
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
      echo "$child"
      descendants "$child"
    done
  done
}

# Whether PID runs; a zombie (ended, not yet reaped) does not.
running() { # PID
  local state
  state=$(sed -n 's/^[0-9]* (.*) \([A-Z]\).*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# The PIDs of the processes connected to the bus at ADDRESS: the services it started
# leave its process tree.
bus_clients() { # ADDRESS
  local names name
  names=$(gdbus call --address "$1" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames 2>/dev/null) || return 0
  for name in $(grep -o "':[0-9.]*'" <<<"$names" | tr -d "'"); do
    gdbus call --address "$1" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -n 1 || true
  done | sort -u
}

# Stops the shell with XWayland, waits until it has gone (a new shell started before
# would find its locks taken), and removes the X display locks it left.
stop_shell() { # DIR
  local dir=$1 shell
  shell=$(cat "$dir/shell.pid" 2>/dev/null || true)
  [ -n "$shell" ] || return 0
  # shellcheck disable=SC2046
  stop_pids "$shell" $(descendants "$shell")
  wait "$shell" 2>/dev/null || true
  while running "$shell"; do
    sleep 0.05
  done
  local lock number
  for lock in /tmp/.X*-lock; do
    [ -f "$lock" ] && [ "$(tr -d ' \n' <"$lock" 2>/dev/null)" = "$shell" ] || continue
    number=${lock#/tmp/.X}
    number=${number%-lock}
    rm -f "$lock" "$X11_SOCKET_DIR/X$number"
  done
  rm -f "$dir/shell.pid"
}

# Stops whatever of the session still runs: the shell, the services the session bus
# started, the buses; removes the document portal's mount and the session's folder.
stop_session() { # DIR
  local dir=$1 bus system clients="" command inside
  # What the command left running, when this script was killed outright.
  command=$(cat "$dir/command.pid" 2>/dev/null || true)
  inside=$(cat "$dir/inside.pid" 2>/dev/null || true)
  # shellcheck disable=SC2046,SC2086
  [ -z "$command$inside" ] || stop_pids $inside $command $(descendants $command)
  stop_shell "$dir"
  bus=$(cat "$dir/session-bus.pid" 2>/dev/null || true)
  system=$(cat "$dir/system-bus.pid" 2>/dev/null || true)
  if [ -f "$dir/session-bus.address" ]; then
    clients=$(bus_clients "$(cat "$dir/session-bus.address")")
  fi
  # shellcheck disable=SC2046,SC2086
  stop_pids $clients $(descendants $bus $system) $bus $system
  local pid
  for pid in $clients $bus $system; do
    while running "$pid"; do
      sleep 0.05
    done
  done
  if mountpoint -q "$dir/runtime/doc" 2>/dev/null; then
    fusermount3 -u -z "$dir/runtime/doc" 2>/dev/null || umount -l "$dir/runtime/doc" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

# Reads one line from the fifo $1 written by process $2; empty when it dies first.
read_ready() { # FIFO PID
  local fifo=$1 pid=$2 line="" watcher
  # A dead writer never opens the fifo: a watcher opens it on its behalf.
  ( while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done; : >"$fifo" ) >/dev/null 2>&1 &
  watcher=$!
  read -r line <"$fifo" || true
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  printf '%s' "$line"
}

# Starts a bus with the configuration given and prints its address; empty on failure.
start_bus() { # DIR NAME dbus-daemon options...
  local dir=$1 name=$2
  shift 2
  mkfifo "$dir/$name.ready"
  setsid dbus-daemon "$@" --nofork --nopidfile --print-address=3 3>"$dir/$name.ready" \
    </dev/null >"$dir/$name.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/$name.pid"
  read_ready "$dir/$name.ready" "$pid" | tee "$dir/$name.address"
}

shell_property() { # NAME [VALUE]: the shell's property, or sets it
  if [ $# = 2 ]; then
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
      --method org.freedesktop.DBus.Properties.Set org.gnome.Shell "$1" "$2" >/dev/null
  else
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
      --method org.freedesktop.DBus.Properties.Get org.gnome.Shell "$1"
  fi
}

# Waits until the shell's property reads VALUE; false when the shell died first or
# after the startup bound.
await_property() { # SHELL_PID NAME VALUE
  local end=$((SECONDS + STARTUP_LIMIT))
  until [ "$(shell_property "$2" 2>/dev/null)" = "(<$3>,)" ]; do
    running "$1" && [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

# Waits until the shell's log has a line with TEXT; false when the shell died first or
# after the startup bound.
await_log() { # SHELL_PID LOG TEXT
  local end=$((SECONDS + STARTUP_LIMIT))
  until grep -q -F "$3" "$2" 2>/dev/null; do
    running "$1" && [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

# Empty when the shell enabled the extension UUID, else why not. The shell enables
# its extensions as it starts, before it owns its name.
extension_failure() { # UUID
  local info state error
  info=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.GetExtensionInfo "$1" 2>&1) || { echo "$1: $info"; return; }
  state=$(sed -n "s/.*'state': <\([0-9.]*\)>.*/\1/p" <<<"$info")
  error=$(sed -n "s/.*'error': <'\([^']*\)'>.*/\1/p" <<<"$info")
  case "$state" in
    1 | 1.0) ;;
    "") echo "$1 is not installed in any --data folder" ;;
    *) echo "$1 is not enabled (state $state${error:+: $error})" ;;
  esac
}

# Empty when the shell, ended with STATUS, ended cleanly, else why not: a crash, or
# what went wrong in it as it ended, as its log says.
shell_end_failure() { # STATUS LOG
  local said
  if [ "$1" -gt 128 ]; then
    echo "it was ended by signal $(($1 - 128)) ($(kill -l "$1" 2>/dev/null || echo unknown))"
  elif [ "$1" != 0 ]; then
    echo "it exited with status $1"
  elif said=$(grep -m 1 -E 'JS ERROR|JS WARNING|Gjs-CRITICAL|Gjs-WARNING|Clutter-CRITICAL' "$2"); then
    echo "its log says: $said"
  fi
}

# Inside the private buses: the shell, then COMMAND once it is ready.
inside() { # DIR WIDTH HEIGHT UNSAFE EXTENSIONS ENDS_SHELL COMMAND...
  local dir=$1 width=$2 height=$3 unsafe=$4 extensions=$5 ends_shell=$6
  shift 6
  local options=(--headless --wayland --virtual-monitor "${width}x${height}" --wayland-display gnome-wayland)
  [ "$unsafe" = 1 ] && options+=(--unsafe-mode)
  setsid gnome-shell "${options[@]}" </dev/null >"$dir/shell.log" 2>&1 &
  local shell=$!
  echo "$shell" >"$dir/shell.pid"

  # The shell owns its name once it serves; it may die first.
  gdbus wait --session --timeout "$STARTUP_LIMIT" org.gnome.Shell >/dev/null 2>&1 &
  local waiter=$! first="" waited=0
  wait -n -p first "$waiter" "$shell" || waited=$?
  local failure=""
  if [ "$first" != "$waiter" ] || ! running "$shell"; then
    failure="it exited: $(startup_failure_reason "$dir/shell.log")"
  elif [ "$waited" != 0 ]; then
    failure="it did not own org.gnome.Shell within $STARTUP_LIMIT s"
  # Until its start-up animation is over, a cover over the screen takes every press;
  # the shell says in its log when it is.
  elif ! await_log "$shell" "$dir/shell.log" 'GNOME Shell started at'; then
    failure="it did not finish its start-up"
  # It starts in the overview: set aside through the shell's own property (no
  # keyboard is needed, nor unsafe mode), and waited for until gone.
  elif ! shell_property OverviewActive '<false>' || ! await_property "$shell" OverviewActive false; then
    failure="its overview did not go"
  else
    local uuid
    for uuid in $extensions; do
      failure=$(extension_failure "$uuid")
      [ -z "$failure" ] || break
    done
  fi
  kill "$waiter" 2>/dev/null || true

  # XWayland's display is the one the shell locked first (it locks another for its
  # own services); the cookie is the shell's.
  local display="" lock number
  if [ -z "$failure" ]; then
    for lock in /tmp/.X*-lock; do
      [ -f "$lock" ] && [ "$(tr -d ' \n' <"$lock" 2>/dev/null)" = "$shell" ] || continue
      number=${lock#/tmp/.X}
      number=${number%-lock}
      if [ -z "$display" ] || [ "$number" -lt "${display#:}" ]; then display=":$number"; fi
    done
    [ -n "$display" ] || failure="it started no XWayland"
  fi
  local cookie
  cookie=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1 || true)
  [ -z "$failure" ] && [ -z "$cookie" ] && failure="it left no XWayland cookie in $XDG_RUNTIME_DIR"
  if [ -n "$failure" ]; then
    echo "gnomesession: GNOME Shell did not start: $failure" >&2
    echo "gnomesession: GNOME Shell's log:" >&2
    tail -n 40 "$dir/shell.log" >&2
    stop_shell "$dir"
    return 1
  fi
  export WAYLAND_DISPLAY=gnome-wayland DISPLAY=$display XAUTHORITY=$cookie
  # Without a session manager to tell, the shell keeps its displays to itself: the
  # services the bus starts from now on (the portal's dialogs) get them here.
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'DISPLAY': '$DISPLAY', 'XAUTHORITY': '$XAUTHORITY'}" >/dev/null

  # Waited for in the background so that a timeout's signal still stops the session.
  # The handler only passes the signal on: bash loses track of its function contexts
  # when a handler that calls functions interrupts `wait`.
  "$@" &
  local child=$! interrupted=0
  echo "$child" >"$dir/command.pid"
  # The command's own children too: a shell script's would outlive it.
  trap 'interrupted=1; kill -TERM "$child" $(ps -o pid= --ppid "$child" 2>/dev/null) 2>/dev/null' TERM INT HUP
  local status=0 first="" ended=0
  # The shell may end first: said at once, and the command stopped, as whatever it
  # does next fails for that (each of its waits would run to its time-out).
  wait -n -p first "$child" "$shell" || ended=$?
  if [ "$interrupted" = 0 ] && [ "$ends_shell" = 1 ] && { [ "$first" = "$shell" ] || [ "$ended" = 0 ]; }; then
    # The command ends the shell, then itself: the other one is waited for too.
    local shell_status=0 failure
    if [ "$first" = "$shell" ]; then
      shell_status=$ended
      wait "$child" || status=$?
    else
      wait "$shell" || shell_status=$?
    fi
    failure=$(shell_end_failure "$shell_status" "$dir/shell.log")
    if [ "$interrupted" = 0 ] && [ -n "$failure" ]; then
      echo "gnomesession: GNOME Shell did not end cleanly: $failure" >&2
      status=1
    fi
  elif [ "$interrupted" = 0 ] && [ "$first" = "$shell" ]; then
    echo "gnomesession: GNOME Shell ended while the command ran (status $ended): $(startup_failure_reason "$dir/shell.log")" >&2
    # shellcheck disable=SC2046
    stop_pids "$child" $(descendants "$child")
    wait "$child" 2>/dev/null || true
    status=1
  elif [ "$interrupted" = 0 ] && [ "$first" = "$child" ]; then
    status=$ended
  fi
  if [ "$interrupted" = 1 ]; then
    wait "$child" 2>/dev/null || true
    status=143
  fi
  trap - TERM INT HUP
  rm -f "$dir/command.pid"
  stop_shell "$dir"
  if [ "$status" != 0 ]; then
    echo "gnomesession: GNOME Shell's log:" >&2
    tail -n 40 "$dir/shell.log" >&2
  fi
  return "$status"
}

run_session() {
  local size=1280x1024 data="" extensions=() unsafe=0 ends_shell=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --size) size=$2; shift 2 ;;
      --data) data="$data$(realpath -m "$2"):"; shift 2 ;;
      --extension) extensions+=("$2"); shift 2 ;;
      --unsafe) unsafe=1; shift ;;
      --command-ends-shell) ends_shell=1; shift ;;
      --) shift; break ;;
      -*) usage ;;
      *) break ;;
    esac
  done
  [ $# -ge 1 ] || usage
  [[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || usage
  local tool
  for tool in gnome-shell Xwayland dbus-daemon gdbus; do
    if ! command -v "$tool" >/dev/null; then
      echo "gnomesession: skipped: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
  # XWayland's socket goes there.
  prepare_x11_socket_dir gnomesession
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/q_snap-gnome.XXXXXX")
  chmod 700 "$dir"
  mkdir -m 700 "$dir/runtime"
  mkdir -p "$dir/config/glib-2.0/settings" "$dir/data" "$dir/cache" "$dir/home"

  # Should this script be killed outright (a test runner's timeout), a guard of its
  # own, out of the script's process tree, stops the session once the script is gone.
  local script=$$
  ( setsid bash -c 'while kill -0 "$1" 2>/dev/null && [ -d "$3" ]; do sleep 1; done
                    [ -d "$3" ] && exec bash "$2" stop "$3"' \
      guard "$script" "$0" "$dir" </dev/null >/dev/null 2>&1 & )

  # The settings the shell reads at its start, in a key file of the session's own
  # (the keyfile backend rather than dconf: nothing of the caller's settings is read
  # or written). No animations: a window is on the screen as it is once mapped. No
  # banners: the shell's own notices (root's session, for one) would lie over windows.
  local enabled="" uuid
  for uuid in "${extensions[@]}"; do
    enabled="$enabled${enabled:+, }'$uuid'"
  done
  cat >"$dir/config/glib-2.0/settings/keyfile" <<SETTINGS
[org/gnome/desktop/interface]
enable-animations=false

[org/gnome/desktop/notifications]
show-banners=false

[org/gnome/shell]
enabled-extensions=[$enabled]
SETTINGS

  # The shell asks the system bus for logind where the machine has seats; a bus of the
  # session's own answers that nobody is there.
  cat >"$dir/system-bus.conf" <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG

  unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
  export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
    XDG_CACHE_HOME="$dir/cache" HOME="$dir/home" XDG_DATA_DIRS="$data${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
    XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland GSETTINGS_BACKEND=keyfile
  # GTK's services leave the accessibility bus alone; starting it can hold them up.
  export NO_AT_BRIDGE=1 GTK_A11Y=none

  local status=0 address
  address=$(start_bus "$dir" system-bus --config-file="$dir/system-bus.conf")
  if [ -z "$address" ]; then
    echo "gnomesession: the system bus did not start: $(startup_failure_reason "$dir/system-bus.log")" >&2
    stop_session "$dir"
    return 1
  fi
  export DBUS_SYSTEM_BUS_ADDRESS=$address
  # The session bus after the system bus: the services it starts inherit its address.
  address=$(start_bus "$dir" session-bus --session)
  if [ -z "$address" ]; then
    echo "gnomesession: the session bus did not start: $(startup_failure_reason "$dir/session-bus.log")" >&2
    stop_session "$dir"
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS=$address

  # The script inside leaves its PID for stop_session.
  run_then_stop stop_session "$dir" -- bash -c 'echo $$ >"$0"; exec "$@"' "$dir/inside.pid" \
    bash "$0" inside "$dir" "${size%x*}" "${size#*x}" "$unsafe" "${extensions[*]}" "$ends_shell" "$@" || status=$?
  return "$status"
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
  run) run_session "$@" ;;
  inside) inside "$@" ;;
  stop) stop_session "$@" ;;
  *) usage ;;
esac
