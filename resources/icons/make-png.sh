#!/usr/bin/env bash
# Renders the application icon at the hicolor theme's bitmap sizes; run it again
# after changing q_snap.svg and commit the results.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/hicolor/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$here/q_snap.svg" -o "$here/hicolor/${size}x${size}/q_snap.png"
done
