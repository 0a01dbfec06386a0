#!/usr/bin/env bash
# Sets up, builds and runs every test: the sanitizer builds first, then the full suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"

# State restore, host misuse and non-finite input under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the bundle under load and misused. Built with clang, so
# that the same tree carries the state fuzzer.
"$root/scripts/configure.sh" "$root/build-asan-clang" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DMORVANE_SANITIZE="address;undefined" -DMORVANE_FUZZ=ON -DMORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$root/build-asan-clang" --parallel "$jobs" --target morvane_unit_tests morvane_state_fuzzer morvane_torture_tests
"$root/build-asan-clang/tests/morvane_unit_tests" --gtest_brief=1
xvfb-run -a "$root/build-asan-clang/tests/morvane_torture_tests" --gtest_brief=1

# A minute (or MORVANE_FUZZ_SECONDS) of arbitrary bytes as saved states. What the fuzzer
# learns stays in the build tree; the repository's corpus is only read.
fuzz_dir="$root/build-asan-clang/state-fuzzer"
mkdir -p "$fuzz_dir/corpus"
if ! "$root/build-asan-clang/tests/fuzz/morvane_state_fuzzer" -max_total_time="${MORVANE_FUZZ_SECONDS:-60}" -max_len=4096 -timeout=10 \
        -print_final_stats=1 -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$fuzz_dir/" \
        "$fuzz_dir/corpus" "$root/tests/fuzz/corpus" > "$fuzz_dir/log" 2>&1; then
    tail -n 80 "$fuzz_dir/log"
    exit 1
fi
grep -E "^Done [0-9]+ runs|number_of_executed_units|peak_rss" "$fuzz_dir/log"

# A minute (or MORVANE_FUZZ_SECONDS) of arbitrary bytes as the renderer's input files,
# through its checks and JUCE's WAV, AIFF and FLAC readers.
cmake --build "$root/build-asan-clang" --parallel "$jobs" --target morvane_audio_file_fuzzer
audio_fuzz_dir="$root/build-asan-clang/audio-file-fuzzer"
mkdir -p "$audio_fuzz_dir/corpus"
if ! "$root/build-asan-clang/tests/fuzz/morvane_audio_file_fuzzer" -max_total_time="${MORVANE_FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 \
        -print_final_stats=1 -dict="$root/tests/fuzz/audio.dict" -artifact_prefix="$audio_fuzz_dir/" \
        "$audio_fuzz_dir/corpus" "$root/tests/fuzz/audio-corpus" > "$audio_fuzz_dir/log" 2>&1; then
    tail -n 80 "$audio_fuzz_dir/log"
    exit 1
fi
grep -E "^Done [0-9]+ runs|number_of_executed_units|peak_rss" "$audio_fuzz_dir/log"

# Automation from another thread while audio runs, and the bundle under load and
# misused, under ThreadSanitizer.
"$root/scripts/configure.sh" "$root/build-tsan" -DMORVANE_SANITIZE=thread -DMORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$root/build-tsan" --parallel "$jobs" --target morvane_concurrency_tests morvane_torture_tests
TSAN_OPTIONS="halt_on_error=1" "$root/build-tsan/tests/morvane_concurrency_tests" --gtest_brief=1
# JUCE's message-manager lock taken on the message thread stays counted as held (see
# tests/tsan.supp); the deadlock detector gives up after 64 held locks, so it is off here.
TSAN_OPTIONS="halt_on_error=1 detect_deadlocks=0 suppressions=$root/tests/tsan.supp" \
    xvfb-run -a "$root/build-tsan/tests/morvane_torture_tests" --gtest_brief=1

"$root/scripts/configure.sh" "$root/build"
cmake --build "$root/build" --parallel "$jobs"
cd "$root/build"
xvfb-run -a ctest --output-on-failure --timeout 600
