#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz and runs
# each for SECONDS (default 60) from a copy of its seed corpus; a crash, a
# leak or a sanitizer's finding ends the script with an error, the input
# that caused it left in build-fuzz/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON \
  -DBUILD_TESTING=OFF -DINVOICE_REPORT_BENCH=OFF >/dev/null
targets=(answer_readers result_file line_form)
cmake --build "$build" --target "${targets[@]/%/_fuzz}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  corpus=$(mktemp -d)
  cp fuzz/corpus/"$target"/* "$corpus"/
  echo "fuzzing $target for $seconds s"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/$target-" \
    "$corpus" 2>"$build/$target.log" || { tail -n 60 "$build/$target.log"; rm -rf "$corpus"; exit 1; }
  tail -n 12 "$build/$target.log"
  rm -rf "$corpus"
done
