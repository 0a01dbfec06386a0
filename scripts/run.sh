#!/usr/bin/env bash
# Sets up, builds the VST3, LV2 and Standalone and the renderer, installs the plug-in for
# this user and renders a short demo through the installed VST3, as a DAW would load it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
artefacts="$build/Source/MorvaneAnalogConsole_artefacts/${BUILD_TYPE:-Release}"
name="Morvane Analog Console"

"$root/scripts/setup.sh"
"$root/scripts/configure.sh" release
cmake --build "$build" --parallel "$(nproc)" --target \
    MorvaneAnalogConsole_VST3 MorvaneAnalogConsole_LV2 MorvaneAnalogConsole_Standalone morvane-render MorvaneFactoryPresets

install_bundle() {
    local bundle=$1 folder=$2
    mkdir -p "$folder"
    rm -rf "$folder/.$(basename "$bundle").partial"
    cp -R "$bundle" "$folder/.$(basename "$bundle").partial"
    rm -rf "${folder:?}/$(basename "$bundle")"
    mv "$folder/.$(basename "$bundle").partial" "$folder/$(basename "$bundle")"
    echo "Installed $folder/$(basename "$bundle")"
}

install_bundle "$artefacts/VST3/$name.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/$name.lv2" "$HOME/.lv2"
# The factory presets where VST3 hosts and the renderer look for the user's; presets the
# user saved stay.
presets="$HOME/.vst3/presets/Tessivo/$name"
mkdir -p "$presets"
cp "$build/factory-presets/"*.vstpreset "$presets/"
echo "Installed the factory presets into $presets"
echo "Standalone: $artefacts/Standalone/$name"

demo="$build/demo"
echo
echo "Rendering the demo through $HOME/.vst3/$name.vst3 into $demo:"
"$build/host/morvane-render" --plugin "$HOME/.vst3/$name.vst3" --demo "$demo" --tail 0.5 --force
echo
echo "Render your own files with $build/host/morvane-render (see --help)."
