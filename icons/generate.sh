#!/usr/bin/env bash
# Renders icon.svg into the PNG sizes the desktop's hicolor theme uses, plus icon.ico and
# icon.icns. The outputs are kept in the repository; run this after changing icon.svg.
# Needs rsvg-convert (librsvg2-bin), ImageMagick and png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")"
# 16 and 24 pixels come from a drawing made for them (heavier strokes, fewer parts).
for size in 16 24; do
  rsvg-convert -w "$size" -h "$size" icon-small.svg -o "${size}x${size}.png"
done
for size in 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" icon.svg -o "${size}x${size}.png"
done
cp 256x256.png 128x128@2x.png
convert 16x16.png 24x24.png 32x32.png 48x48.png 64x64.png 256x256.png icon.ico
png2icns icon.icns 16x16.png 32x32.png 48x48.png 128x128.png 256x256.png 512x512.png >/dev/null
