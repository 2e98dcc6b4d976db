#!/usr/bin/env bash
# Draws the program icon (icon group 101): a violet rounded tile with a white "T" and a spark,
# at 16, 32, 64 and 256 pixels, plus the .ico that holds all four as 32-bit images.
# Needs ImageMagick. Run it again after changing the drawing; its outputs are kept in git.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$here/icons"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# One master at 1024 px; the small sizes are reduced from it.
convert -size 1024x1024 xc:none \
  \( -size 1024x1024 gradient:'#7B5CFF-#3A2BB8' \) \
  \( -size 1024x1024 xc:none -fill white -draw "roundrectangle 40,40 984,984 210,210" \) \
  -delete 0 -compose DstIn -composite \
  -fill white -stroke none \
  -draw "roundrectangle 250,270 774,390 40,40" \
  -draw "roundrectangle 452,300 572,790 40,40" \
  -fill '#FFD86B' \
  -draw "polygon 770,520 800,610 890,640 800,670 770,760 740,670 650,640 740,610" \
  "PNG32:$tmp/master.png"

for size in 16 32 64 256; do
  convert "$tmp/master.png" -filter Lanczos -resize "${size}x${size}" -strip \
    "PNG32:$out/app_icon_${size}.png"
done

# Small images as 32-bit bitmaps, the 256 one PNG-compressed, as Windows expects.
convert "$out/app_icon_16.png" "$out/app_icon_32.png" "$out/app_icon_64.png" \
  "$out/app_icon_256.png" -define icon:format=bmp "$here/app_icon.ico" 2>/dev/null ||
convert "$out/app_icon_16.png" "$out/app_icon_32.png" "$out/app_icon_64.png" \
  "$out/app_icon_256.png" "$here/app_icon.ico"
identify "$here/app_icon.ico"
