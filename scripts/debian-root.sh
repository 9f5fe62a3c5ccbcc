#!/usr/bin/env bash
# A Debian root of another release, made with debootstrap from the machine's own
# Debian mirror into a cache folder outside the checkout (reused when present), and a
# command run inside it: a mount and PID namespace of its own, entered with pivot_root
# (a chrooted process may not make the user namespaces sway's session needs), with its
# own /proc, /tmp, /run and /dev/shm. Nothing outside the namespace changes, and
# whatever the command started ends with it.
# Usage: debian-root.sh RELEASE [--bind HOST_DIR:ROOT_DIR]... [COMMAND [ARG]...]
#        (root; COMMAND defaults to a login shell; QSNAP_ROOTS names the cache folder,
#        /var/cache/q_snap-roots by default)
set -euo pipefail

usage() { echo "usage: $0 RELEASE [--bind HOST_DIR:ROOT_DIR]... [COMMAND [ARG]...]" >&2; exit 2; }

# The site apt uses for SUITE on this machine, from its configured sources.
apt_site() { # SUITE
  apt-get indextargets --format '$(SITE) $(RELEASE)' | awk -v suite="$1" '$2 == suite && !found { print $1; found = 1 }'
}

make_root() { # RELEASE ROOT
  local release=$1 root=$2 host_release mirror security partial="$2.partial"
  host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mirror=$(apt_site "$host_release")
  security=$(apt_site "$host_release-security")
  [ -n "$mirror" ] || { echo "debian-root: no Debian mirror for $host_release in apt's sources" >&2; exit 1; }
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  rm -rf --one-file-system "$partial"
  # debootstrap mounts /proc and /sys in the root: in a namespace of its own, so that
  # nothing stays mounted there when it fails.
  unshare --mount debootstrap --variant=minbase "$release" "$partial" "$mirror"
  rm -f "$partial/etc/apt/sources.list"
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$release" "$release"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    if [ -n "$security" ]; then
      printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$release"
      printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    fi
  } >"$partial/etc/apt/sources.list.d/debian.sources"
  # No init runs in the root: packages install without starting their services.
  printf '#!/bin/sh\nexit 101\n' >"$partial/usr/sbin/policy-rc.d"
  chmod 755 "$partial/usr/sbin/policy-rc.d"
  mv "$partial" "$root"
}

# In the new namespaces: the root's own mounts, then pivot_root into it.
enter() { # ROOT BIND_COUNT [HOST_DIR:ROOT_DIR]... COMMAND...
  local root=$1 binds=$2 bind host_dir root_dir
  shift 2
  mount --make-rprivate /
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o nosuid,nodev,mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o nosuid,nodev,mode=1777 tmpfs "$root/tmp"
  mount -t tmpfs -o nosuid,nodev,mode=755 tmpfs "$root/run"
  mkdir -p "$root/run/lock"
  touch "$root/etc/resolv.conf"
  mount --bind /etc/resolv.conf "$root/etc/resolv.conf"
  for ((; binds > 0; binds--)); do
    bind=$1
    shift
    host_dir=${bind%%:*}
    root_dir=${bind#*:}
    mkdir -p "$root$root_dir"
    mount --rbind "$host_dir" "$root$root_dir"
  done
  cd "$root"
  # The old root lands beneath the new one and is detached from it at once.
  pivot_root . .
  umount -l .
  cd /
  # Not exec'd: bash stays PID 1 and reaps the orphans the command leaves, which would
  # otherwise stay zombies that a wait for a process to end still sees.
  local status=0
  env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" || status=$?
  exit "$status"
}

if [ "${1:-}" = --inside ]; then
  shift
  enter "$@"
fi

[ $# -ge 1 ] || usage
[ "$(id -u)" -eq 0 ] || { echo "debian-root: run as root" >&2; exit 1; }
release=$1
shift
binds=()
while [ "${1:-}" = --bind ]; do
  [ $# -ge 2 ] && [[ $2 == /*:/* ]] || usage
  binds+=("$2")
  shift 2
done
[ $# -gt 0 ] || set -- bash -l

cache=${QSNAP_ROOTS:-/var/cache/q_snap-roots}
root=$cache/$release
mkdir -p "$cache"
# One maker at a time; whoever comes second finds the root made.
exec {lock}>"$cache/$release.lock"
flock "$lock"
[ -d "$root" ] || make_root "$release" "$root"
exec {lock}>&-

exec unshare --mount --pid --fork --kill-child bash "$0" --inside "$root" "${#binds[@]}" "${binds[@]}" "$@"
