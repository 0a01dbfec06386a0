#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, or the
# packages named as arguments. Quiet and quick when everything is already there.
set -euo pipefail

packages=("$@")
(( ${#packages[@]} > 0 )) || packages=(
    build-essential cmake pkg-config dpkg-dev debian-archive-keyring xz-utils patch
    clang libclang-rt-14-dev clang-format
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libjpeg-dev libpng-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev libebur128-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    lv2-dev liblilv-dev
    xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if (( ${#missing[@]} > 0 )); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
