#!/usr/bin/env bash
# Builds and runs every test: the suite in a normal build (warnings are
# errors) and again under the address and undefined-behaviour sanitizers,
# then each fuzzer for a bounded time. The benchmarks and the generator are
# built so that they keep compiling; nothing is timed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}

echo "== normal build"
cmake -S . -B build/ci-release -DCMAKE_BUILD_TYPE=Release -DCHEMINS_WERROR=ON -DCHEMINS_BENCH=ON >/dev/null
cmake --build build/ci-release -j "$jobs"
ctest --test-dir build/ci-release --output-on-failure -j "$jobs"

echo "== sanitizer build"
cmake -S . -B build/ci-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHEMINS_WERROR=ON -DCHEMINS_SANITIZE=ON \
  -DCHEMINS_BENCH=OFF >/dev/null
cmake --build build/ci-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/ci-sanitize --output-on-failure -j "$jobs"

echo "== fuzzers, ${fuzz_seconds} s each"
cmake -S . -B build/ci-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHEMINS_WERROR=ON \
  -DCHEMINS_FUZZ=ON -DCHEMINS_TESTS=OFF -DCHEMINS_BENCH=OFF >/dev/null
cmake --build build/ci-fuzz -j "$jobs"
# Each fuzzer works on a copy of its seed corpus; a finding stops the script
# with the fuzzer's report and the crashing input in build/ci-fuzz.
for target in matrix_reader names_lookup whole_run; do
  work=$PWD/build/ci-fuzz/corpus-$target
  rm -rf "$work" && mkdir -p "$work" && cp tests/fuzz/corpus/$target/* "$work"/
  (cd build/ci-fuzz && "./tests/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=1 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work" >"fuzz-$target.log" 2>&1) ||
    { tail -n 40 "build/ci-fuzz/fuzz-$target.log"; exit 1; }
  grep -E "^Done|stat::number_of_executed_units" "build/ci-fuzz/fuzz-$target.log" | sed "s/^/$target: /"
done
echo "== all tests passed"
