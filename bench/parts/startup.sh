#!/usr/bin/env bash
# Start-up of q_snap to its main window mapped, and its resident memory one second
# after the start, beside a minimal Qt 6 window of the same shape, alternating runs
# in one X session with a window manager. Usage: bench/parts/startup.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
runs=${STARTUP_RUNS:-11}
export QT_QPA_PLATFORM=xcb

measure() {
  local i
  for i in $(seq "$runs"); do
    echo "q_snap $("$build/bench/startup_wait_mapped" q_snap "$build/q_snap" || true)"
    echo "minimal $("$build/bench/startup_wait_mapped" minimal_window "$build/bench/startup_minimal_window" || true)"
  done
}
export -f measure
export build runs
results=$(bash "$here/scripts/xsession.sh" run bash -c measure)

# Runs where the window never came print a negative time and are left out.
median() { # program column
  awk -v p="$1" -v c="$2" '$1 == p && $2 >= 0 { print $c }' <<<"$results" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
failed=$(awk '$2 < 0' <<<"$results" | wc -l)
[ "$failed" = 0 ] || echo "  ($failed runs saw no window and are left out)"
qsnapMs=$(median q_snap 2); minimalMs=$(median minimal 2)
qsnapKb=$(median q_snap 3); minimalKb=$(median minimal 3)
awk -v a="$qsnapMs" -v b="$minimalMs" -v c="$qsnapKb" -v d="$minimalKb" -v n="$runs" 'BEGIN {
  printf "medians of %d alternating runs\n", n
  printf "  to the main window mapped: q_snap %7.1f ms, minimal Qt window %7.1f ms: %.2fx (target <= 1.2x)\n", a, b, a / b
  printf "  resident after one second: q_snap %7.1f MB, minimal Qt window %7.1f MB: %.2fx (target <= 1.3x)\n", c / 1024, d / 1024, c / d
}'
