#!/usr/bin/env bash
# Sets up, builds and makes the Debian package and a .tar.gz of the same tree (to unpack
# into / or any prefix) in build/packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/setup.sh"
"$root/scripts/configure.sh" release
cmake --build "$build" --parallel "$(nproc)" --target \
    MorvaneAnalogConsole_VST3 MorvaneAnalogConsole_LV2 MorvaneAnalogConsole_Standalone morvane-render MorvaneFactoryPresets morvane_package_files
(cd "$build" && cpack > "$build/packages.log" 2>&1) || { cat "$build/packages.log" >&2; exit 1; }
grep -o "/.*generated" "$build/packages.log" | sed "s/ generated//"
