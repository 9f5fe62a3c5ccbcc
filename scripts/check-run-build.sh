#!/usr/bin/env bash
# `make run` on a machine that has only the run packages: configures, builds and
# starts q_snap (the no-display demo) in a private mount namespace where every
# pkg-config file, CMake package file, header and program of the packages that only
# the test list brings is covered by /dev/null, with no display set. Nothing outside
# the namespace changes; the build goes to a temporary folder.
# Usage: check-run-build.sh   (root, or unprivileged user namespaces)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

if [ "${1:-}" != inside ]; then
  command -v unshare >/dev/null || { echo "check-run-build: unshare (util-linux) is missing" >&2; exit 1; }
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
  exec unshare --mount "${as_root[@]}" bash "$0" inside
fi

# Installed packages that the listed ones need, recommendations left out, as a fresh
# machine gets them from `apt-get install --no-install-recommends`.
needed_by() { # PACKAGE...
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "$@" | grep -v '^ ' | tr -d '<>' | sort -u
}
# Every Debian system has these (mount, bash, ...) whatever was installed.
not_in_base() {
  xargs -r dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' 2>/dev/null |
    awk '$2 != "yes" && $3 != "required" && $3 != "important" { print $1 }'
}
mapfile -t run_packages < <(bash "$here/install-deps.sh" list run)
mapfile -t all_packages < <(bash "$here/install-deps.sh" list test)
mapfile -t test_only < <(comm -13 <(needed_by "${run_packages[@]}") <(needed_by "${all_packages[@]}") | not_in_base)

# What a build or a script could find of a package: its pkg-config and CMake package
# files, its headers, its programs.
covered=0
while IFS= read -r file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  mount --bind /dev/null "$file"
  covered=$((covered + 1))
done < <(dpkg -L "${test_only[@]}" 2>/dev/null |
  grep -E '(/pkgconfig/[^/]+\.pc|/cmake/.+\.cmake|^/usr/include/.+|/s?bin/[^/]+)$' | sort -u)
echo "check-run-build: ${#test_only[@]} packages only the tests need, $covered of their files covered"

build=$(mktemp -d "${TMPDIR:-/tmp}/q_snap-run-build.XXXXXX")
trap 'rm -rf "$build"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY make -C "$root" --no-print-directory run BUILD="$build"
