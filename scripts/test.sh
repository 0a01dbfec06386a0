#!/usr/bin/env bash
# Sets up, builds and runs every test: the sanitizer builds first, then the full suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"

# State restore and host misuse under AddressSanitizer and UndefinedBehaviorSanitizer.
"$root/scripts/configure.sh" "$root/build-asan" -DMORVANE_SANITIZE="address;undefined" -DMORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$root/build-asan" --parallel "$jobs" --target morvane_unit_tests
"$root/build-asan/tests/morvane_unit_tests" --gtest_brief=1

# Automation from another thread while audio runs, under ThreadSanitizer.
"$root/scripts/configure.sh" "$root/build-tsan" -DMORVANE_SANITIZE=thread -DMORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$root/build-tsan" --parallel "$jobs" --target morvane_concurrency_tests
TSAN_OPTIONS="halt_on_error=1" "$root/build-tsan/tests/morvane_concurrency_tests" --gtest_brief=1

"$root/scripts/configure.sh" "$root/build"
cmake --build "$root/build" --parallel "$jobs"
cd "$root/build"
xvfb-run -a ctest --output-on-failure --timeout 600
