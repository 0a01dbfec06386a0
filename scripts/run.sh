#!/usr/bin/env bash
# Sets up, builds, installs the plug-in for this user and runs the renderer's demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/setup.sh"
"$root/scripts/configure.sh" "$build"
cmake --build "$build" --parallel "$(nproc)" --target MorvaneAnalogConsole_VST3 morvane-render

bundle="$build/Source/MorvaneAnalogConsole_artefacts/Release/VST3/Morvane Analog Console.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Morvane Analog Console.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Morvane Analog Console.vst3"

"$build/host/morvane-render" --plugin "$HOME/.vst3/Morvane Analog Console.vst3" --info
