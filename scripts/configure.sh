#!/usr/bin/env bash
# Configures a build tree from a preset of CMakePresets.json: configure.sh PRESET [extra cmake arguments...]
# (release makes build/, the others build-PRESET/). A user's own JUCE tree comes in through
# the JUCE_DIR environment variable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=$1
shift
build_dir="$root/build"
[[ "$preset" == release ]] || build_dir="$root/build-$preset"
# JUCE builds its juceaide helper while configuring; let that build use every core too.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
args=(--preset "$preset" -S "$root" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}")
[[ -n "${JUCE_DIR:-}" ]] && args+=(-DJUCE_DIR="$JUCE_DIR")
# Where ccache is installed, clones side by side share what they compiled (JUCE above all).
if command -v ccache > /dev/null; then
    launcher="env;CCACHE_BASEDIR=$(dirname "$root");ccache"
    args+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
fi
mkdir -p "$build_dir"
(cd "$root" && cmake "${args[@]}" "$@") > "$build_dir.configure.log" 2>&1 || { cat "$build_dir.configure.log" >&2; exit 1; }
