#!/usr/bin/env bash
# Redraws the README's pictures of the console's sound, measured by the renderer this
# checkout built (bash scripts/run.sh builds it), through the built bundle: the 36 pairs'
# response for each type and the five types' saturation. Run it when the sound changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$root/build/host/morvane-render"
docs="$root/docs"

# The pictures are lettered in DejaVu Sans; without it JUCE would fall back to another face.
"$root/scripts/install-packages.sh" fonts-dejavu-core

if [[ ! -x $tool ]]; then
    echo "draw-pictures: no renderer at $tool; build it first with bash scripts/run.sh" >&2
    exit 1
fi

for type in S N A W T; do
    "$tool" --force --quiet --response "$docs/response-$type.png" --type "$type" --channel all
done

"$tool" --force --quiet --saturation "$docs/saturation.png" --type all --drive all
echo "draw-pictures: wrote $docs/response-{S,N,A,W,T}.png and $docs/saturation.png"
