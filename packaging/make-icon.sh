#!/usr/bin/env bash
# Makes the Standalone's icon from the window picture: the drive knob, cut round.
# Needs imagemagick; the icon is committed, so the build does not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
convert "$root/docs/editor.png" -crop 152x152+61+81 +repage -resize 128x128 \
    \( -size 128x128 xc:none -fill white -draw "circle 63.5,63.5 63.5,0.5" \) -compose DstIn -composite \
    -strip "$root/packaging/morvane-analog-console.png"
