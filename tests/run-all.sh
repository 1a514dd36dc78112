#!/usr/bin/env bash
# Builds and runs every test: the formatting of every C++ file and the man
# pages are checked first, then the configure without the test libraries;
# then the suite in a normal build with g++ and again with clang++ (warnings
# are errors in both, benchmarks and generator built so that they keep
# compiling; both run every suite once more per SIMD path, and the AVX-512
# path built against SIMDe), between the two the programs cross-built for
# Windows with mingw-w64 and run under wine against the normal build's (see
# tests/windows/wine_sessions.py), then in the portable build, with no SIMD path but
# the portable one and no SSE2, then under the address and undefined-behaviour
# sanitizers; then the Debian package is built, checked by lintian, installed
# into a scratch root, its program run on its installed example, and removed;
# last, each fuzzer for a bounded time. Nothing is timed. Each build is a
# preset of CMakePresets.json, in build/<preset>.
#   CHEMINS_JOBS=8 FUZZ_SECONDS=30 bash tests/run-all.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CHEMINS_JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-30}

echo "== formatting"
code_dirs=()
for dir in src cli testing tests bench tools; do [ -d "$dir" ] && code_dirs+=("$dir"); done
mapfile -t sources < <(find "${code_dirs[@]}" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) | sort)
clang-format --dry-run --Werror "${sources[@]}"
echo "${#sources[@]} C++ files formatted as .clang-format says"

echo "== man pages"
bash tests/check-man-pages.sh

build_and_test() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

echo "== configure without the test libraries, fuzzers with g++"
bash tests/check-configure.sh

echo "== normal build"
build_and_test tests
# The AVX-512 path through SIMDe must have been built and run.
ctest --preset tests -N | grep " simde\." >/dev/null || { echo "no SIMDe tests: is libsimde-dev installed?"; exit 1; }

echo "== Windows build, cross-built with mingw-w64, run under wine against the normal build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
rm -rf build/windows/wineprefix
# The GoogleTest files that start programs (testing/child_process.cpp,
# tests/support_posix.cpp: fork and exec) or need other POSIX calls do not run
# under wine; the program, the verifier and the importer are compared with the
# normal build's run by run instead.
echo "not under wine (they start programs or need POSIX calls):" \
  "short_memory_test.cpp memory_shortage_test.cpp" \
  "program_test.cpp verifier_test.cpp verifier_memory_test.cpp program_arguments_test.cpp" \
  "startup_memory_test.cpp" \
  "importer_test.cpp dessiner_test.cpp"
timeout 1800 python3 tests/windows/wine_sessions.py build/tests build/windows </dev/null
bash packaging/windows/zip.sh build/windows

echo "== clang build"
build_and_test clang

echo "== portable build"
build_and_test portable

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
