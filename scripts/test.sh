#!/usr/bin/env bash
# Installs what the tests need, builds the release packages and tests the
# packed files, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the whole suite, runs each fuzz target for a minute
# (scripts/fuzz.sh); then runs the Windows programs' suite under Wine in
# the release tree (scripts/windows/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
# The release packages, built by scripts/release.sh in trees that also
# hold the tests: the release build must be free of warnings too (the
# optimiser finds some that a debug build does not), the Windows suite
# below runs in the release tree, and the packed files themselves are
# unpacked and run (tests/packages/): a package whose programs would not
# start fails here. The benchmarks are built there too, so that they
# cannot rot unseen.
scripts/release.sh -DINVOICE_REPORT_WERROR=ON -DBUILD_TESTING=ON -DINVOICE_REPORT_BENCH=ON
scripts/test-packages.sh
build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DINVOICE_REPORT_SANITIZE=ON -DINVOICE_REPORT_WERROR=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The time-limit cases mostly wait: run at least four at once.
jobs=$(nproc)
((jobs < 4)) && jobs=4
ctest --test-dir "$build" --output-on-failure -j "$jobs"
# The fuzz targets (fuzz/), built with clang, each run for 60 s: a crash
# fails the suite.
scripts/fuzz.sh 60
scripts/windows/test.sh build-release-windows
