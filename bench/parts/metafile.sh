#!/usr/bin/env bash
# Drawing the sample metafiles at their shown size: our player in one process
# (median of 15 draws per file), then libwmf's wmf2gd on the placeable WMF files
# (median of 7 runs, process start included, as a user sees it), with the ratio.
# Usage: bench/parts/metafile.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
samples=$(cd "$(dirname "$0")/../.." && pwd)/../shared/corpus
[ -d "$samples/emf" ] || { echo "metafile: sample files not found at $samples"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=7

ours="$work/ours.txt"
QT_QPA_PLATFORM=offscreen "$build/bench/metafile_bench" "$samples"/emf/*.emf "$samples"/wmf/*.wmf 2>/dev/null | tee "$ours"

median() {
  local times=()
  for _ in $(seq $runs); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(( end - start )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | awk '{ printf "%.3f", $1 / 1e6 }'
}

command -v wmf2gd >/dev/null || { echo "wmf2gd not installed: no comparison"; exit 0; }
echo
# What starting the tool costs alone, so the ratio can be read without it.
echo "wmf2gd start (--version): $(median wmf2gd --version) ms"
printf '%-32s %10s %12s %8s\n' "file" "ours ms" "wmf2gd ms" "ratio"
for file in "$samples"/wmf/*.wmf; do
  name=$(basename "$file")
  mine=$(awk -v n="$name" '$1 == n { print $3 }' "$ours")
  [ -n "$mine" ] || continue
  # libwmf refuses test_libuemf_ref.wmf at once; its time says nothing.
  wmf2gd -t png -o "$work/out.png" "$file" >/dev/null 2>&1 || { printf '%-32s %10s %12s\n' "$name" "$mine" "fails"; continue; }
  theirs=$(median wmf2gd -t png -o "$work/out.png" "$file")
  printf '%-32s %10s %12s %8s\n' "$name" "$mine" "$theirs" "$(awk -v a="$theirs" -v b="$mine" 'BEGIN { printf "%.1fx", a / b }')"
done
