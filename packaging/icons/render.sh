#!/usr/bin/env bash
# Renders the PNG sizes of the icon from ctflash.svg (needs rsvg-convert, Debian librsvg2-bin).
# The PNGs are committed, so a build never needs a renderer; run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" ctflash.svg -o "ctflash-$size.png"
done
