#!/usr/bin/env bash
# render.sh: remakes the icon's pixels from heapscout.svg, the one source of
# the picture: the hicolor PNGs (png/heapscout-SIZE.png) that the native
# install puts under share/icons, heapscout.ico, which the Windows
# resource embeds, and the straight RGBA bytes of the sizes the native
# window offers as _NET_WM_ICON (rgba/heapscout-SIZE.rgba), which the build
# embeds so that the program reads no picture at run time. Run it after changing the SVG and commit what it wrote;
# the install tests compare the PNGs with a fresh rendering.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 22 24 32 48 64 128 256)
mkdir -p png
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" heapscout.svg -o "png/heapscout-$size.png"
done
# The sizes Windows asks an .ico for: the small ones for lists and the title
# bar, 256 for large icon views (stored as PNG inside the .ico by convert).
convert png/heapscout-{16,24,32,48,64,256}.png heapscout.ico
mkdir -p rgba
for size in 16 32 48 64; do
  convert "png/heapscout-$size.png" -depth 8 "rgba:rgba/heapscout-$size.rgba"
done
