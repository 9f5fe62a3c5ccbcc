#!/usr/bin/env bash
# Renders the toolbar glyphs at their 32 by 32 size; run it again after changing a
# glyph and commit the results. Bitmaps spare the program Qt's SVG engine at start-up.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for svg in "$here"/*.svg; do
  rsvg-convert -w 32 -h 32 "$svg" -o "${svg%.svg}.png"
done
