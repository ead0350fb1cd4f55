#!/usr/bin/env bash
# Renders talvero.svg into the PNG sizes a Linux desktop looks for and the Windows .ico.
# The results are committed; run this only after changing the SVG.
# Needs librsvg2-bin (rsvg-convert) and imagemagick.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
sizes=(16 24 32 48 64 128 256)
for n in "${sizes[@]}"; do rsvg-convert -w "$n" -h "$n" talvero.svg -o "talvero-$n.png"; done
pngs=()
for n in "${sizes[@]}"; do pngs+=("talvero-$n.png"); done
convert "${pngs[@]}" talvero.ico
