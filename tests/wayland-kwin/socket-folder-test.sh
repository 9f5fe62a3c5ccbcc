#!/usr/bin/env bash
# The KWin session and the X11 socket folder, which XWayland refuses when it lacks
# its sticky bit or belongs to another user: the session mends what is safe to mend,
# and otherwise says why it did not start, in one line. Each case runs in a private
# mount namespace with a folder of its own over /tmp/.X11-unix (or a /tmp of its
# own that keeps the checkout), so the machine's own folder is never touched.
#   socket-folder-test.sh KWINSESSION
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
session=$1

if [ "$(id -u)" != 0 ]; then
  echo "skipped: only root may lay a folder of its own over /tmp/.X11-unix"
  exit 77
fi
for tool in unshare kwin_wayland Xwayland dbus-run-session xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

# The folder the cases lay theirs over; made, where missing (a fresh /tmp), as the
# system and the session make it.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix

out=$(mktemp -d "${TMPDIR:-/tmp}/q_snap-socket-folder.XXXXXX")
trap 'rm -rf "$out"' EXIT

# Runs SETUP in a fresh mount namespace, then a session whose command shows that
# XWayland serves clients; afterwards the folder's mode and owner. SETUP may name the
# session script as $session. Sets `status` and leaves the outputs in $out (opened
# outside the namespace, which may cover /tmp).
session_after() { # SETUP
  status=0
  # shellcheck disable=SC2016
  unshare --mount bash -c '
    session=$2
    eval "$1" || exit 99
    bash "$session" run sh -c "xdpyinfo >/dev/null && echo served"
    status=$?
    echo "folder $(stat -c "%a %u" /tmp/.X11-unix 2>/dev/null)"
    exit "$status"' setup "$1" "$session" >"$out/stdout" 2>"$out/stderr" || status=$?
}

show_failure() {
  echo "         status $status; output:"
  sed 's/^/         /' "$out/stdout" "$out/stderr"
}

has() { grep -q -- "$1" "$out/stdout"; }
said() { grep -q -- "$1" "$out/stderr"; }
# The reason is one line of its own, starting as every refusal of the session does:
# KWin 5 ends without XWayland, KWin 6 goes on without it.
reason() { grep -q -- "^kwinsession: \(KWin\|XWayland\) did not start: $1" "$out/stderr"; }
started() { [ "$status" = 0 ] && has '^served$'; }
refused() { [ "$status" != 0 ] && [ "$status" != 77 ] && [ "$status" != 99 ] && ! has '^served$'; }

# Missing: made as the system makes it.
# shellcheck disable=SC2016
session_after 'source "$(dirname "$session")/private-tmp.sh" && mount_private_tmp "$session"'
check missing "the session starts" started
check missing "the folder is made with mode 1777" has '^folder 1777 0$'
check missing "the session says it made it" said '^kwinsession: made /tmp/.X11-unix (mode 1777)'

# Root's, without the sticky bit (as another program left it): the bit is added.
session_after 'mount -t tmpfs -o mode=0777 none /tmp/.X11-unix'
check "not sticky" "the session starts" started
check "not sticky" "the sticky bit alone is added" has '^folder 1777 0$'
check "not sticky" "the session says it set it" said '^kwinsession: /tmp/.X11-unix had no sticky bit (mode 0777); set it'

# Root's, without the sticky bit, and nobody may change it: the refusal by name.
session_after 'mount -t tmpfs -o mode=0777 none /tmp/.X11-unix && mount -o remount,ro /tmp/.X11-unix'
check "not sticky, read-only" "the session does not start" refused
check "not sticky, read-only" "it says why in one line" reason '/tmp/.X11-unix has no sticky bit (owner root, mode 0777), and XWayland refuses such a folder ("has no sticky bit on")'
check "not sticky, read-only" "the folder is as it was" has '^folder 777 0$'

# Another user's: left as it is, and the refusal said.
session_after 'mount -t tmpfs -o mode=0777,uid=4242 none /tmp/.X11-unix'
check "another user's" "the session does not start" refused
check "another user's" "it says why in one line" reason '/tmp/.X11-unix belongs to another user (owner [^,]*, mode 0777), and XWayland takes only a folder of root or of its own user'
check "another user's" "the folder is as it was" has '^folder 777 4242$'

finish
