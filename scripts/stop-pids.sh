# Sourced by the session scripts: the one way they stop what they started.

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
