#!/bin/sh
# Regenerates the application icon PNGs (needs ImageMagick's convert). The drawing is made once
# at 1024 px and scaled down, so every size comes from the same picture.
set -eu
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

# A network video recorder seen from the front (body, drive bays, status lights) under a
# camera lens.
convert -size 1024x1024 xc:none \
  -stroke '#1b2429' -strokewidth 24 -fill '#455a64' \
  -draw 'roundrectangle 48,440 976,900 64,64' \
  -stroke none -fill '#263238' \
  -draw 'roundrectangle 112,520 912,820 32,32' \
  -fill '#546e7a' \
  -draw 'roundrectangle 160,572 300,768 16,16' \
  -draw 'roundrectangle 340,572 480,768 16,16' \
  -draw 'roundrectangle 520,572 660,768 16,16' \
  -fill '#43d35c' -draw 'circle 800,610 800,652' \
  -fill '#29b6f6' -draw 'circle 800,730 800,772' \
  -stroke '#1b2429' -strokewidth 24 -fill '#1e88e5' \
  -draw 'circle 512,300 512,92' \
  -stroke none -fill '#0d47a1' -draw 'circle 512,300 512,180' \
  -fill '#102027' -draw 'circle 512,300 512,226' \
  -fill '#e3f2fd' -draw 'circle 470,258 470,228' \
  "$master"

for size in 16 32 48 256; do
  convert "$master" -filter Lanczos -resize "${size}x${size}" -depth 8 -strip \
    -define png:exclude-chunks=date,time -define png:compression-level=9 \
    "vexor-${size}.png"
done
