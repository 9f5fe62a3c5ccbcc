#!/usr/bin/env bash
# Draws the numbered-save window's drop picture: an orange clipboard with a grey
# metal clip and a white sheet asking for a drop, as a Windows BMP of 101 by 143
# pixels, 8 bits per pixel, with the 216-colour web-safe cube as its palette.
# ImageMagick draws; the BMP is written here, since ImageMagick pads an 8-bit
# palette to 256 entries.
# Usage: scripts/make-drop-picture.sh [output]   (default resources/dropimage.bmp)
set -euo pipefail

out="${1:-$(dirname "$0")/../resources/dropimage.bmp}"
width=101
height=143

# Four lines of large black letters, each drawn twice a pixel apart to make them bold.
text=()
for line in "14,48 ここに" "14,72 ドロップ" "14,96 して" "11,120 ください。"; do
  x=${line%%,*} rest=${line#*,} y=${rest%% *} words=${line#* }
  text+=(-draw "text $x,$y '$words'" -draw "text $((x + 1)),$y '$words'")
done

convert -size ${width}x${height} xc:'#cccccc' \
  -fill '#ff9933' -stroke '#993300' -draw 'roundrectangle 2,8 98,140 6,6' \
  -fill '#ffffff' -stroke '#999999' -draw 'rectangle 10,24 90,132' \
  -fill '#999999' -stroke '#333333' -draw 'roundrectangle 30,2 70,20 3,3' \
  -fill '#cccccc' -stroke '#333333' -draw 'rectangle 38,6 62,12' \
  -stroke none -fill black +antialias -font IPAGothic -pointsize 16 "${text[@]}" \
  -dither None -remap netscape: -depth 8 rgb:- |
python3 -c '
import struct, sys
width, height, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rgb = sys.stdin.buffer.read()
assert len(rgb) == width * height * 3, "unexpected pixel count"
# Web-safe cube: index = r/51 * 36 + g/51 * 6 + b/51.
palette = b"".join(bytes(((i % 6) * 51, (i // 6 % 6) * 51, (i // 36) * 51, 0)) for i in range(216))
stride = (width + 3) // 4 * 4
rows = []
for y in reversed(range(height)):  # bottom-up, as BMP stores them
    row = bytearray(stride)
    for x in range(width):
        r, g, b = rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
        assert r % 51 == 0 and g % 51 == 0 and b % 51 == 0, "colour outside the cube"
        row[x] = r // 51 * 36 + g // 51 * 6 + b // 51
    rows.append(bytes(row))
pixels = b"".join(rows)
offset = 14 + 40 + len(palette)
info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 216, 0)
with open(out, "wb") as f:
    f.write(struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + palette + pixels)
' "$width" "$height" "$out"
