#!/usr/bin/env bash
# Regenerates the five background skins (skinS/N/A/W/T.png) beside this script
# from skins/make_skins.py. Installs its Debian packages if they are missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

packages=(python3 python3-cairo python3-pil python3-numpy python3-fonttools
          fonts-ebgaramond fonts-league-spartan fonts-inter)

# The exact faces the artwork is set in; another face would shift the layout.
serif_font=/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Bold.otf
display_font=/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf
label_font=/usr/share/fonts/opentype/inter/Inter-SemiBold.otf

"$here/../scripts/install-packages.sh" "${packages[@]}"

for font in "$serif_font" "$display_font" "$label_font"; do
    if [[ ! -f "$font" ]]; then
        echo "make-skins: missing font file $font" >&2
        exit 1
    fi
done

# Debian's interpreter, since the Python modules above come from Debian packages.
/usr/bin/python3 "$here/skins/make_skins.py" "$here" "$serif_font" "$display_font" "$label_font"
echo "Wrote $here/skin{S,N,A,W,T}.png"
