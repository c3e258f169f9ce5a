#!/usr/bin/env bash
# Tests the packed files in dist/ (scripts/release.sh makes them) as users
# get them: the .deb unpacked into a scratch root, the zip into a scratch
# directory with its programs run under Wine in a fresh prefix, both against
# the sandbox, and the MSI installed, upgraded and removed under Wine
# (tests/packages/). Run as root on Debian 12; scripts/test.sh calls it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh lintian man-db wine wine64 binutils-mingw-w64-x86-64 python3-cryptography python3-lxml msitools
export PYTHONDONTWRITEBYTECODE=1
# Debian's Python, which has the sandbox's modules.
/usr/bin/python3 tests/packages/test_debian_package.py
/usr/bin/python3 tests/packages/test_windows_zip.py
/usr/bin/python3 tests/packages/test_windows_msi.py
