#!/usr/bin/env bash
# Runs the two outside validators on the built VST3: pluginval at its strictest, editor
# tests included, and the VST3 SDK's validator with its extended tests. They are taken from
# $MORVANE_VALIDATORS, else from shared/validators beside the repository. Where they are
# missing the step is skipped with a note, except under CI=true, where that fails.
# Usage: validate-plugin.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}
validators=${MORVANE_VALIDATORS:-$root/../shared/validators}

missing=()
for tool in pluginval vst3-validator; do
    [[ -x "$validators/$tool" ]] || missing+=("$tool")
done
if ((${#missing[@]})); then
    if [[ "${CI:-}" == "true" ]]; then
        echo "validate-plugin: ${missing[*]} not found in $validators; CI needs both" >&2
        exit 1
    fi
    echo "Skipped the plug-in validators: ${missing[*]} not found in $validators (set MORVANE_VALIDATORS to their directory)."
    exit 0
fi

bundle=$(find "$build_dir" -type d -path "*/VST3/Morvane Analog Console.vst3" -print -quit)
if [[ -z "$bundle" ]]; then
    echo "validate-plugin: no built VST3 bundle under $build_dir" >&2
    exit 1
fi

logs="$build_dir/validators"
mkdir -p "$logs"

# pluginval also prints SUCCESS after a scan that found nothing, so it must have found the
# one plug-in too.
start=$SECONDS
if ! xvfb-run -a "$validators/pluginval" --strictness-level 10 --validate "$bundle" > "$logs/pluginval.log" 2>&1 \
        || ! grep -q "Num plugins found: 1" "$logs/pluginval.log" \
        || ! grep -q "SUCCESS" "$logs/pluginval.log"; then
    tail -n 60 "$logs/pluginval.log"
    echo "validate-plugin: pluginval failed; the whole log is $logs/pluginval.log" >&2
    exit 1
fi
echo "pluginval, strictness 10 with editor: passed in $((SECONDS - start)) s"

# The single program has no name by design; that finding is accepted, and nothing else.
accepted="ERROR: Programlist 000->Program 000: has no name!!!"
start=$SECONDS
"$validators/vst3-validator" -e "$bundle" > "$logs/vst3-validator.log" 2>&1 || true
result=$(grep -E "^Result: [0-9]+ tests passed, [0-9]+ tests failed" "$logs/vst3-validator.log" || true)
failed=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<< "$result")
other_errors=$(grep "ERROR" "$logs/vst3-validator.log" | grep -vxF "$accepted" || true)
accepted_errors=$(grep -cxF "$accepted" "$logs/vst3-validator.log" || true)
if [[ -z "$result" || -n "$other_errors" || "$accepted_errors" -gt 1 || "$failed" -ne "$accepted_errors" ]]; then
    grep -E "ERROR|Failed|^Result" "$logs/vst3-validator.log" | tail -n 40
    echo "validate-plugin: the VST3 validator found more than the unnamed program; the whole log is $logs/vst3-validator.log" >&2
    exit 1
fi
echo "vst3-validator, extended: ${result#Result: } (the unnamed program) in $((SECONDS - start)) s"
