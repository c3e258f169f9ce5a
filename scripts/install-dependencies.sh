#!/usr/bin/env bash
# Installs what building, running and testing invoice-report need, from
# Debian's packages. Run as root on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libxml2-dev zlib1g-dev libsqlite3-dev nlohmann-json3-dev
  googletest libgtest-dev libbenchmark-dev
  python3 python3-cryptography python3-lxml
  strace clang libclang-rt-14-dev
  ca-certificates
)
"$(dirname "$0")/install-packages.sh" "${packages[@]}"
