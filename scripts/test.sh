#!/usr/bin/env bash
# Sets up, builds and runs every test: the sanitizer builds first, then the full suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"

# The style file, on the project's own sources, before anything is built.
find "$root/Source" "$root/host" "$root/tests" "$root/benchmarks" -name '*.cpp' -o -name '*.h' \
    | xargs clang-format --dry-run --Werror

# State restore, host misuse and non-finite input under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the bundle under load and misused. Built with clang, so
# that the same tree carries the fuzzers.
"$root/scripts/configure.sh" asan-clang
cmake --build "$root/build-asan-clang" --parallel "$jobs" --target morvane_unit_tests morvane_state_fuzzer morvane_audio_file_fuzzer \
    morvane_state_and_session_file_fuzzer morvane_stress_tests
"$root/build-asan-clang/tests/morvane_unit_tests" --gtest_brief=1
xvfb-run -a "$root/build-asan-clang/tests/morvane_stress_tests" --gtest_brief=1

# A fuzzer runs for a minute (or MORVANE_FUZZ_SECONDS). What it learns stays in the build
# tree; the repository's corpus is only read.
run_fuzzer() {
    local name=$1 dict=$2 seeds=$3 max_len=$4
    local dir="$root/build-asan-clang/$name"
    mkdir -p "$dir/corpus"
    if ! "$root/build-asan-clang/tests/fuzz/morvane_${name//-/_}" -max_total_time="${MORVANE_FUZZ_SECONDS:-60}" -max_len="$max_len" -timeout=10 \
            -print_final_stats=1 -dict="$dict" -artifact_prefix="$dir/" "$dir/corpus" "$seeds" > "$dir/log" 2>&1; then
        tail -n 80 "$dir/log"
        exit 1
    fi
    grep -E "^Done [0-9]+ runs|number_of_executed_units|peak_rss" "$dir/log"
}

# Arbitrary bytes as saved states.
run_fuzzer state-fuzzer "$root/tests/fuzz/state.dict" "$root/tests/fuzz/corpus" 16384

# Arbitrary bytes as the renderer's input files, through its checks and JUCE's WAV, AIFF
# and FLAC readers.
run_fuzzer audio-file-fuzzer "$root/tests/fuzz/audio.dict" "$root/tests/fuzz/audio-corpus" 65536

# Arbitrary bytes as the renderer's --state files and session files.
run_fuzzer state-and-session-file-fuzzer "$root/tests/fuzz/state-and-session.dict" "$root/tests/fuzz/state-and-session-corpus" 65536

# Automation from another thread while audio runs, and the bundle under load and
# misused, under ThreadSanitizer.
"$root/scripts/configure.sh" tsan
cmake --build "$root/build-tsan" --parallel "$jobs" --target morvane_concurrency_tests morvane_stress_tests
TSAN_OPTIONS="halt_on_error=1" "$root/build-tsan/tests/morvane_concurrency_tests" --gtest_brief=1
# JUCE's message-manager lock taken on the message thread stays counted as held (see
# tests/support/tsan.supp); the deadlock detector gives up after 64 held locks, so it is off here.
TSAN_OPTIONS="halt_on_error=1 detect_deadlocks=0 suppressions=$root/tests/support/tsan.supp" \
    xvfb-run -a "$root/build-tsan/tests/morvane_stress_tests" --gtest_brief=1

"$root/scripts/configure.sh" release
cmake --build "$root/build" --parallel "$jobs"
"$root/scripts/validate-plugin.sh" "$root/build"
cd "$root"
xvfb-run -a ctest --preset all
