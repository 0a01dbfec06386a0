#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs before the first build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ $(id -u) -eq 0 ]]; then
    "$here/install-packages.sh"
else
    sudo "$here/install-packages.sh"
fi
if [[ -z "${JUCE_DIR:-}" ]]; then
    "$here/fetch-juce.sh"
fi
