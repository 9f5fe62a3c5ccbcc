#!/usr/bin/env bash
# A session's own /tmp (scripts/private-tmp.sh), laid in a private mount namespace:
# the folders of the machine's /tmp that hold the given paths (a checkout cloned under
# /tmp) stay reachable, nothing else of the machine's /tmp is seen, and nothing written
# to /tmp reaches it.
#   private-tmp-test.sh PRIVATE_TMP_SCRIPT
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
script=$1

if [ "$(id -u)" != 0 ]; then
  echo "skipped: only root may lay a /tmp of its own"
  exit 77
fi
if ! command -v unshare >/dev/null; then
  echo "skipped: unshare is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

# Under the machine's /tmp whatever TMPDIR says: that is the case at stake.
kept=$(mktemp -d /tmp/q_snap-private-tmp-kept.XXXXXX)
hidden=$(mktemp -d /tmp/q_snap-private-tmp-hidden.XXXXXX)
written=/tmp/${hidden#/tmp/}.written
trap 'rm -rf "$kept" "$hidden" "$written"' EXIT
mkdir -p "$kept/checkout/build"
echo checkout >"$kept/checkout/file"

# Lays the /tmp for PATHs in a fresh mount namespace, then reports what is seen
# there: the kept folder's file, the hidden folder, TMPDIR; it writes into both the
# kept folder and /tmp. Leaves the report in `seen`.
seen_with() { # PATH...
  rm -f "$kept/checkout/build/made" "$written"
  # shellcheck disable=SC2016
  seen=$(TMPDIR=$kept/tmp unshare --mount bash -c '
    source "$1" && mount_private_tmp "${@:5}" || { echo "not laid"; exit; }
    echo "kept $(cat "$2/checkout/file" 2>/dev/null)"
    [ -e "$3" ] && echo "hidden seen"
    : >"$2/checkout/build/made" 2>/dev/null
    : >"$4" && echo "written"
    echo "TMPDIR $TMPDIR"' private-tmp "$script" "$kept" "$hidden" "$written" "$@" 2>&1)
}

show_failure() {
  sed 's/^/         /' <<<"$seen"
}

has() { grep -qx -- "$1" <<<"$seen"; }
# Each after a /tmp was laid, which `written` shows.
reachable() { has written && has 'kept checkout'; }
unreachable() { has written && ! has 'kept checkout'; }
made_in_kept() { [ -e "$kept/checkout/build/made" ]; }
hides_the_rest() { has written && ! has 'hidden seen' && [ ! -e "$written" ]; }

# A checkout and its build under /tmp, named by the build's path and the script's own.
seen_with "$kept/checkout/build" "$kept/checkout/scripts/../file"
check "checkout under /tmp" "its folder is reachable" reachable
check "checkout under /tmp" "its folder takes writes, as a build does" made_in_kept
check "checkout under /tmp" "nothing else of the machine's /tmp is seen or written" hides_the_rest
check "checkout under /tmp" "TMPDIR under /tmp moves to the new /tmp" has 'TMPDIR /tmp'

# /tmp itself (a working folder of /tmp) or a path elsewhere keeps nothing.
seen_with /tmp /usr/bin/env
check "/tmp itself" "the folder is not kept" unreachable
check "/tmp itself" "nothing of the machine's /tmp is seen or written" hides_the_rest

finish
