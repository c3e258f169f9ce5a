#!/usr/bin/env bash
# Installs what the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole suite; then cross-builds
# the Windows programs and runs their suite under Wine
# (scripts/windows/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
# The release build must be free of warnings too (the optimiser finds
# some that a debug build does not), the benchmarks and tests included.
cmake -S . -B build-release-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DINVOICE_REPORT_WERROR=ON \
  -DINVOICE_REPORT_BENCH=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-release-check
build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DINVOICE_REPORT_SANITIZE=ON -DINVOICE_REPORT_WERROR=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The time-limit cases mostly wait: run at least four at once.
jobs=$(nproc)
((jobs < 4)) && jobs=4
ctest --test-dir "$build" --output-on-failure -j "$jobs"
scripts/windows/test.sh
