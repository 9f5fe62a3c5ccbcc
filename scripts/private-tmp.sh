# shellcheck shell=bash
# Sourced by the scripts that give a session a /tmp of its own (the portal's wlroots
# backend writes every screenshot to /tmp/out.png): the one way they make it.

# Lays a fresh tmpfs over /tmp in the caller's mount namespace (private, and root in
# it). Each folder of the machine's /tmp that holds one of the PATHs (a checkout
# cloned under /tmp, its build) stays reachable at its place; the rest of the
# machine's /tmp is out of sight, and what is written to /tmp stays out of others'.
# TMPDIR under /tmp moves to the new /tmp.
mount_private_tmp() { # PATH...
  local path entry entries=() machine
  for path in "$@"; do
    path=$(realpath -m -- "$path")
    # /tmp itself is never kept: that would keep all of it.
    case "$path" in /tmp/?*) ;; *) continue ;; esac
    entry=${path#/tmp/}
    entry=${entry%%/*}
    if [ -e "/tmp/$entry" ]; then entries+=("$entry"); fi
  done
  # The machine's /tmp, still reachable through this descriptor once it is covered.
  exec {machine}</tmp
  if ! mount -t tmpfs -o mode=1777,nosuid,nodev q_snap-tmp /tmp; then
    exec {machine}<&-
    return 1
  fi
  for entry in "${entries[@]}"; do
    # Kept already, for an earlier PATH.
    if [ -e "/tmp/$entry" ]; then continue; fi
    if [ -d "/proc/self/fd/$machine/$entry" ]; then mkdir "/tmp/$entry"; else : >"/tmp/$entry"; fi
    # Taken as written: mount would otherwise resolve the descriptor's path to the
    # name /tmp, which is now the new one.
    if ! mount --no-canonicalize --rbind "/proc/self/fd/$machine/$entry" "/tmp/$entry"; then
      exec {machine}<&-
      return 1
    fi
  done
  exec {machine}<&-
  case "${TMPDIR:-}" in /tmp/*) export TMPDIR=/tmp ;; esac
}
