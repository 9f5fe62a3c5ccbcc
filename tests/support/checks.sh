# shellcheck shell=bash
# Sourced by the tests written in bash: each check reported on a line as Qt Test
# reports its own, and the totals. The test defines show_failure, which prints what a
# failed check saw.
failures=0

check() { # CASE DESCRIPTION CONDITION...
  local name=$1 description=$2
  shift 2
  if "$@"; then
    echo "PASS   : $name: $description"
  else
    echo "FAIL!  : $name: $description"
    show_failure
    failures=$((failures + 1))
  fi
}

# The totals; the status says whether every check passed.
finish() {
  echo "Totals: $failures failed"
  [ "$failures" = 0 ]
}
