#!/usr/bin/env bash
# Builds and runs every test: the formatting of every C++ file and the man
# pages are checked first; then the suite in a normal build with g++ and again
# with clang++ (warnings are errors in both, benchmarks and generator built so
# that they keep compiling), then under the address and undefined-behaviour
# sanitizers; then the Debian package is built and its installed program run
# on its installed example; last, each fuzzer for a bounded time. Nothing is
# timed. Each build is a preset of CMakePresets.json, in build/<preset>.
#   CHEMINS_JOBS=8 FUZZ_SECONDS=30 bash tests/run-all.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CHEMINS_JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-30}

echo "== formatting"
code_dirs=()
for dir in src tests bench tools; do [ -d "$dir" ] && code_dirs+=("$dir"); done
mapfile -t sources < <(find "${code_dirs[@]}" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) | sort)
clang-format --dry-run --Werror "${sources[@]}"
echo "${#sources[@]} C++ files formatted as .clang-format says"

echo "== man pages"
for page in man/*/*.[1-9]; do
  # -z checks the requests; the terminal rendering also checks every glyph.
  complaints=$(groff -man -ww -z "$page" 2>&1; groff -man -ww -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$complaints" ] || { echo "$complaints"; exit 1; }
  echo "$page"
done

build_and_test() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

echo "== normal build"
build_and_test tests

echo "== clang build"
build_and_test clang

echo "== sanitizer build"
build_and_test sanitizers

echo "== package"
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"
rm -f build/package/*.deb
cpack --preset package >/dev/null
bash tests/check-package.sh build/package/*.deb

echo "== fuzzers, ${fuzz_seconds} s each"
cmake --preset fuzzers >/dev/null
cmake --build --preset fuzzers -j "$jobs"
# Each fuzzer works on a copy of its seed corpus; a finding stops the script
# with the fuzzer's report and the crashing input in build/fuzzers.
targets="matrix_reader names_lookup whole_run located_pass drawing_model"
[ -x build/fuzzers/tests/fuzz/fuzz_import_readers ] && targets="$targets import_readers"
for target in $targets; do
  work=$PWD/build/fuzzers/corpus-$target
  rm -rf "$work" && mkdir -p "$work" && cp tests/fuzz/corpus/$target/* "$work"/
  (cd build/fuzzers && "./tests/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=1 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work" >"fuzz-$target.log" 2>&1) ||
    { tail -n 40 "build/fuzzers/fuzz-$target.log"; exit 1; }
  grep -E "^Done|stat::number_of_executed_units" "build/fuzzers/fuzz-$target.log" | sed "s/^/$target: /"
done
echo "== all tests passed"
