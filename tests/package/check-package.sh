#!/usr/bin/env bash
# The package as a user gets it: made by cpack from this build tree, checked by lintian,
# unpacked into a scratch root (nothing installed on the system) and used from there.
# check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$build" && cpack -B "$work/out" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
stem=morvane-analog-console_${version}_$(dpkg --print-architecture)
deb=$work/out/$stem.deb
tgz=$work/out/$stem.tar.gz
[[ -f $deb && -f $tgz ]] || fail "cpack made $(ls "$work/out")"

# The archive holds the package's tree.
entries() { sed 's|^\./||; s|/$||' | grep -v '^$' | sort; }
diff <(dpkg-deb --fsys-tarfile "$deb" | tar -t | entries) <(tar -tzf "$tgz" | entries) \
    || fail "the .tar.gz and the .deb hold different files"

bundle="usr/lib/vst3/Morvane Analog Console.vst3"
expected=(
    "$bundle/Contents/$(uname -m)-linux/Morvane Analog Console.so"
    "usr/lib/lv2/Morvane Analog Console.lv2/manifest.ttl"
    usr/bin/morvane-render
    usr/bin/morvane-analog-console
    usr/share/man/man1/morvane-render.1.gz
    usr/share/man/man1/morvane-analog-console.1.gz
    usr/share/bash-completion/completions/morvane-render
    usr/share/applications/morvane-analog-console.desktop
    usr/share/icons/hicolor/128x128/apps/morvane-analog-console.png
    usr/share/doc/morvane-analog-console/copyright
    usr/share/doc/morvane-analog-console/changelog.gz
)
root=$work/root
dpkg-deb -x "$deb" "$root"
for path in "${expected[@]}"; do
    [[ -f "$root/$path" ]] || fail "the package lacks $path"
done
[[ -x "$root/usr/bin/morvane-analog-console" && -x "$root/usr/bin/morvane-render" ]] || fail "the programs are not executable"

[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "version $(dpkg-deb -f "$deb" Version), not $version"

# Depends names exactly the packages of the libraries the binaries link.
owner() {
    local library=$1 real
    real=$(realpath "$library")
    # dpkg knows a library by the path its package ships, before or after /usr merged.
    for candidate in "$library" "$real" "${real#/usr}"; do
        dpkg -S "$candidate" 2> /dev/null && return
    done
    fail "no package holds $library"
}
needed=$(find "$root/usr" -type f -exec file {} + | grep -F ELF | cut -d: -f1 | while read -r binary; do
    ldd "$binary" | awk -v linked="$(objdump -p "$binary" | awk '$1 == "NEEDED" { printf " %s ", $2 }')" \
        '$2 == "=>" && index(linked, " " $1 " ") { print $3 }'
done | sort -u | while read -r library; do owner "$library"; done | cut -d: -f1 | sort -u)
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk 'NF { print $1 }' | sort -u)
[[ "$needed" == "$depends" ]] || fail "Depends is $(echo $depends) but the binaries link $(echo $needed)"

lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
cat "$work/lintian.log"

# Built hardened, as Debian builds its own packages.
hardening=$(lintian -I --pedantic --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro "$deb" 2> /dev/null) \
    || fail "lintian could not look for the hardening tags"
[[ -z $hardening ]] || fail "lintian: $hardening"

# The unpacked renderer takes the unpacked plug-in without --plugin, and renders what the
# build tree renders.
"$root/usr/bin/morvane-render" --version | grep -qF "$root/$bundle" \
    || fail "the unpacked renderer does not use the unpacked plug-in: $("$root/usr/bin/morvane-render" --version)"
# The unpacked archive's renderer, called by name through PATH from another folder (the
# build tree's, whose own bundle is at hand there), takes the bundle beside it.
archive=$work/archive
mkdir -p "$archive"
tar -xzf "$tgz" -C "$archive"
found=$(cd "$build" && PATH="$archive/usr/bin:$PATH" morvane-render --version)
grep -qF "$archive/$bundle" <<< "$found" || fail "the archive's renderer, called through PATH, takes another bundle: $found"
"$root/usr/bin/morvane-render" -q --demo "$work/packaged"
"$build/host/morvane-render" -q --demo "$work/built"
for file in "$work"/built/*.wav; do
    cmp "$file" "$work/packaged/$(basename "$file")" || fail "the unpacked render of $(basename "$file") differs"
done

# The factory presets where VST3 hosts look for shared ones, each of this plug-in's class
# and holding a state the renderer takes.
presets="$root/usr/share/vst3/presets/Tessivo/Morvane Analog Console"
count=0
for preset in "$presets"/*.vstpreset; do
    [[ -f $preset ]] || fail "the package holds no presets in ${presets#"$root"}"
    [[ $(head -c 4 "$preset")$(tail -c +9 "$preset" | head -c 32) == VST3ABCDEF019182FAEB546573734D72766E ]] || fail "$(basename "$preset") is no preset of this plug-in"
    "$root/usr/bin/morvane-render" --preset "$preset" --list-params > /dev/null || fail "the renderer refuses $(basename "$preset")"
    count=$((count + 1))
done
((count >= 5)) || fail "only $count factory presets"

# The manual pages render without warnings, and the renderer's holds every option.
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done
manual=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/morvane-render.1.gz" 2> /dev/null)
for option in $("$build/host/morvane-render" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    grep -qF -- "$option" <<< "$manual" || fail "the manual page lacks $option"
done

# The completion offers options and the values each takes. Outside a real completion,
# compopt complains; that is dropped.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=(morvane-render "$@"); COMP_CWORD=$#; _morvane_render; echo "${COMPREPLY[*]}"' \
        _ "$root/usr/share/bash-completion/completions/morvane-render" "$@" 2> /dev/null
}
while IFS='|' read -r words offered; do
    read -ra arguments <<< "$words"
    [[ $words == *" " ]] && arguments+=("")
    got=$(complete_words "${arguments[@]}")
    [[ $got == "$offered" ]] || fail "completing \"$words\" offers \"$got\", not \"$offered\""
done << 'CASES'
--overs|--oversample
--type |S N A W T
--oversample 1|16x
--format |wav aiff flac
-o x.wav --dith|--dither
--channel 3|3 30 31 32 33 34 35 36
--param Dr|Drive=
--jobs |
CASES

# The completion offers the presets in the user's folder by name.
home=$work/home
mkdir -p "$home/.vst3/presets/Tessivo/Morvane Analog Console"
cp "$presets/"*.vstpreset "$home/.vst3/presets/Tessivo/Morvane Analog Console/"
got=$(HOME=$home complete_words --preset "Drum B")
[[ $got == "Drum Bus Punch" ]] || fail "completing \"--preset Drum B\" offers \"$got\""
echo "package checked: $stem"
