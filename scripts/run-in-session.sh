# Sourced by the session scripts: the one way they run a command in a session they
# started and stop the session after it, however the command ends.

# run_then_stop STOP... -- COMMAND...: runs COMMAND, then STOP; returns COMMAND's
# status, or 143 when a TERM, INT or HUP came meanwhile. COMMAND runs in the
# background so that a timeout's signal still reaches this script; the signal is
# passed on to COMMAND and STOP runs at once, stopping the session by its PIDs. The
# handler only notes the signal: bash loses track of its function contexts when a
# handler that calls functions interrupts `wait`.
run_then_stop() {
  local stop=()
  while [ "$1" != -- ]; do
    stop+=("$1")
    shift
  done
  shift
  "$@" &
  local child=$! interrupted=0 status=0
  trap 'interrupted=1' TERM INT HUP
  wait "$child" || status=$?
  trap - TERM INT HUP
  if [ "$interrupted" = 1 ]; then
    kill -TERM "$child" 2>/dev/null || true
    "${stop[@]}"
    wait "$child" 2>/dev/null || true
    return 143
  fi
  "${stop[@]}"
  return "$status"
}
