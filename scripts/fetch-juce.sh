#!/usr/bin/env bash
# Fetches the JUCE 8 source package from the Debian archive into third_party/JUCE and
# applies the fixes in scripts/juce-patches.
# apt verifies the archive signature and the file hashes; the upstream tarball is
# checked once more against a pinned hash. The machine's apt configuration is not
# touched: the suite is read through a private sources list and private state.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dest="$root/third_party/JUCE"
version="8.0.6+ds-2"
orig="juce_8.0.6+ds.orig.tar.xz"
orig_sha256="4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef"
patches=("$root"/scripts/juce-patches/*.patch)

# A tree made with other patches is made again.
stamp=".fetched-$version-$(cat "${patches[@]}" | sha256sum | cut -c1-16)"
if [[ -f "$dest/$stamp" ]]; then
    exit 0
fi

mirror=""
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) { print $i; exit } }' \
        /etc/apt/sources.list.d/debian.sources)
fi
if [[ -z "$mirror" && -f /etc/apt/sources.list ]]; then
    mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /:\/\//) { print $i; exit } }' \
        /etc/apt/sources.list)
fi
if [[ -z "$mirror" ]]; then
    echo "fetch-juce: no Debian mirror found in the apt configuration" >&2
    exit 1
fi

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[[ -f "$keyring" ]] || { echo "fetch-juce: $keyring missing (package debian-archive-keyring)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
echo "deb-src [signed-by=$keyring] $mirror trixie main" > "$work/sources.list"

apt_opts=(
    -o Dir::Etc::SourceList="$work/sources.list"
    -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists="$work/lists"
    -o Dir::Cache="$work/cache"
    -o APT::Sandbox::User=root
)

echo "Fetching the JUCE $version source package..."
apt-get "${apt_opts[@]}" -qq update
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only "juce=$version")

echo "$orig_sha256  $work/src/$orig" | sha256sum --check --quiet \
    || { echo "fetch-juce: checksum mismatch for $orig" >&2; exit 1; }

# dpkg-source checks every file against the .dsc; the .dsc's own signature was already
# covered by apt's check of the signed archive index, so its keyring complaint is noise.
if ! unpack_log=$(cd "$work/src" && dpkg-source -q -x "juce_$version.dsc" juce 2>&1); then
    echo "$unpack_log" >&2
    echo "fetch-juce: unpacking the source package failed" >&2
    exit 1
fi

for p in "${patches[@]}"; do
    patch -d "$work/src/juce" -p1 --forward --batch --quiet < "$p" \
        || { echo "fetch-juce: $(basename "$p") does not apply" >&2; exit 1; }
done

rm -rf "$dest.partial"
mkdir -p "$(dirname "$dest")"
mv "$work/src/juce" "$dest.partial"
rm -rf "$dest"
mv "$dest.partial" "$dest"
touch "$dest/$stamp"
echo "JUCE $version is in $dest"
