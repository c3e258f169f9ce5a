#!/usr/bin/env bash
# Cross-builds the Windows programs and their unit tests with mingw-w64,
# then runs the unit tests and the end-to-end suites (both interfaces)
# against the .exe files under Wine, in a Wine prefix made fresh for this
# run. Run as root on Debian 12.
#
#   scripts/windows/test.sh [BUILD_DIR]
#
# Given a build tree configured with the tests (scripts/test.sh gives the
# release tree, build-release-windows/), it tests that one; otherwise it
# configures build-windows-test/.
set -euo pipefail
cd "$(dirname "$0")/../.."
WIN_DEPS=$(scripts/windows/build-dependencies.sh)
export WIN_DEPS
build=${1:-build-windows-test}
if (($# == 0)); then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DINVOICE_REPORT_WERROR=ON -DINVOICE_REPORT_BENCH=OFF >/dev/null
fi
cmake --build "$build"

# A prefix of its own, removed at the end with its server.
prefix_root=$(mktemp -d /tmp/invoice-report-wine.XXXXXX)
export WINEPREFIX=$prefix_root/prefix WINEDEBUG=-all
cleanup() {
  timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$prefix_root"
}
trap cleanup EXIT
# One Wine server for the whole run, so that the programs do not each start
# a server of their own; its streams go nowhere, so that it holds no pipe of
# the caller's open.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
timeout 300 wineboot --init </dev/null >/dev/null 2>&1
# A first start can hang: warm Wine up, each try with a time limit, before
# the tests start the programs.
for _ in 1 2 3; do
  timeout 60 wine "$build/invoice-report.exe" --version </dev/null >/dev/null 2>&1 && break
done

jobs=$(nproc)
((jobs < 4)) && jobs=4
ctest --test-dir "$build" --output-on-failure -j "$jobs"
