#!/usr/bin/env bash
# Builds the release packages into dist/, on a fresh Debian 12 machine, as
# root, from a clone of this repository:
#   dist/invoice-report_VERSION_amd64.deb              the Linux programs, man pages, templates and documentation
#   dist/invoice-report-VERSION-windows-x86_64.zip     one folder: the .exe files, templates, config.ini.example, README.txt, licences
#   dist/invoice-report-VERSION-windows-x86_64.msi     the same files as a per-machine Windows installer
#
#   scripts/release.sh [CMAKE_OPTION...]
#
# CMake options given are added to both builds' own: scripts/test.sh builds
# its tests and treats warnings as errors in these same trees, so that what
# it tests is what ships. Only CPack strips the packed programs; the
# Windows programs are static whatever options come.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
scripts/install-packages.sh dpkg-dev file wixl msitools
rm -rf dist
mkdir -p dist

# Linux: a release build, packaged by CPack.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DINVOICE_REPORT_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
cmake --build build-release
(cd build-release && cpack -G DEB >/dev/null)

# Windows: the cross-built programs with their files in a zip.
WIN_DEPS=$(scripts/windows/build-dependencies.sh)
export WIN_DEPS
cmake -S . -B build-release-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DINVOICE_REPORT_BENCH=OFF "$@" >/dev/null
cmake --build build-release-windows
(cd build-release-windows && cpack -G ZIP >/dev/null)
scripts/windows/make-msi.sh build-release-windows dist >/dev/null

rm -rf dist/_CPack_Packages
ls -l dist
