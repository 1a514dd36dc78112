#!/usr/bin/env bash
# Checks the configure steps a user meets outside the presets: without
# GoogleTest and Google Benchmark the project still configures, says which
# parts it leaves out, and builds the programs; the maintainer given lands in
# the package's fields and changelog, and one that is not "Name <address>"
# stops the configure; the fuzzers asked of g++ stop it too, with a message
# that says clang++ is needed.
#   CHEMINS_JOBS=8 bash tests/check-configure.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CHEMINS_JOBS:-$(nproc)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-configure: $*" >&2; exit 1; }

maintainer="Jeanne Martin <jeanne@example.net>"
cmake -S . -B "$scratch/bare" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCHEMINS_MAINTAINER="$maintainer" >"$scratch/bare.log" 2>&1 ||
  { cat "$scratch/bare.log" >&2; fail "no configure without GoogleTest and Google Benchmark"; }
for part in "GoogleTest (libgtest-dev, libgmock-dev) not found: the tests are not built" \
  "Google Benchmark (libbenchmark-dev) not found: chemins-bench is not built"; do
  grep -qF -- "$part" "$scratch/bare.log" || fail "the configure does not say: $part"
done
cmake --build "$scratch/bare" -j "$jobs" --target chemins chemins-verifier >"$scratch/build.log" 2>&1 ||
  { tail -n 30 "$scratch/build.log" >&2; fail "the programs do not build without the test libraries"; }
"$scratch/bare/chemins" --version >/dev/null || fail "the program built without the test libraries does not run"

grep -qF "set(CPACK_DEBIAN_PACKAGE_MAINTAINER \"$maintainer\")" "$scratch/bare/CPackConfig.cmake" ||
  fail "the maintainer given is not the package's"
grep -qF -- " -- $maintainer  " "$scratch/bare/packaging/changelog" || fail "the maintainer given is not the changelog's"
if cmake -S . -B "$scratch/nameless" -DCHEMINS_MAINTAINER=jeanne >"$scratch/nameless.log" 2>&1; then
  fail "a maintainer without an address configures"
fi

status=0
CXX=g++ cmake -S . -B "$scratch/fuzz" -DCHEMINS_FUZZ=ON >"$scratch/fuzz.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "CHEMINS_FUZZ=ON configures with g++"
grep -qF "CHEMINS_FUZZ needs clang++" "$scratch/fuzz.log" || { cat "$scratch/fuzz.log" >&2; fail "no clear message for CHEMINS_FUZZ with g++"; }
echo "check-configure: configures and builds without the test libraries; takes the maintainer given, refuses a malformed one and the fuzzers with g++"
