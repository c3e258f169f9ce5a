#!/usr/bin/env bash
# Builds a release with the benchmarks and runs them: the hot functions
# beside their library floors, then whole runs beside curl and libcurl.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
scripts/install-packages.sh libbenchmark-dev curl time libxml2-utils
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-rel
build-rel/bench/hot_functions_bench --benchmark_min_time=0.5
/usr/bin/python3 bench/whole_run.py --rounds "${ROUNDS:-15}"
/usr/bin/python3 bench/service_digest.py --rounds "${ROUNDS:-15}"
/usr/bin/python3 bench/submit_batch.py --rounds "${ROUNDS:-15}"
/usr/bin/python3 bench/validate_files.py --rounds "${ROUNDS:-15}"
/usr/bin/python3 bench/journal_run.py --rounds "${ROUNDS:-15}"
