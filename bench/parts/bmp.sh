#!/usr/bin/env bash
# The BMP codec beside Qt's (in one process), ImageMagick and netpbm on the same
# 1920 x 1080 files. Tool times include starting the process, as a user sees them.
# Usage: bench/parts/bmp.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=7

"$build/bench/bmp_codec_bench" "$work"

# Median wall time of a command, in seconds.
median() {
  local times=()
  for _ in $(seq $runs); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( end - start )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | awk '{ printf "%.6f", $1 / 1e9 }'
}

ours() { awk -v what="$1" -v bpp="$2" '$1 == what && $2 == bpp { print $3 }' "$work/times"; }
# GB/s of pixel data, and how many times our codec's time the tool takes.
rate() {
  awk -v bytes="$1" -v seconds="$2" -v ours="$3" \
    'BEGIN { printf "%6.2f GB/s (%7.1f ms), %6.0fx our time", bytes / seconds / 1e9, seconds * 1e3, seconds / ours }'
}

for bpp in 24 32; do
  file="$work/bench-$bpp.bmp"
  bytes=$(( 1920 * 1080 * bpp / 8 ))
  echo "$bpp bits per pixel, reference tools (process start included):"
  if command -v convert >/dev/null; then
    decode=$(median convert "$file" "rgb:$work/out.rgb")
    roundTrip=$(median convert "$file" "BMP3:$work/out.bmp")
    echo "  ImageMagick decode   $(rate $bytes "$decode" "$(ours decode $bpp)")"
    both=$(awk -v a="$(ours decode $bpp)" -v b="$(ours encode $bpp)" 'BEGIN { print a + b }')
    echo "  ImageMagick bmp->bmp $(rate $bytes "$roundTrip" "$both")"
  fi
  if command -v bmptopnm >/dev/null; then
    bmptopnm "$file" >"$work/in.ppm" 2>/dev/null
    decode=$(median bmptopnm "$file")
    encode=$(median ppmtobmp "$work/in.ppm")
    echo "  netpbm bmptopnm      $(rate $bytes "$decode" "$(ours decode $bpp)")"
    echo "  netpbm ppmtobmp      $(rate $bytes "$encode" "$(ours encode $bpp)")"
  fi
done
