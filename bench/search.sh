#!/usr/bin/env bash
# Times the whole program where the search is most of the run, with every core
# the process may use, on two cores (taskset -c 0,1), and on one thread
# (CHEMINS_THREADS=1), medians of hyperfine back to back (warm cache):
#   bash bench/search.sh [work folder]
# - lollipop-8000: a clique of 4,000 points holding point 1, then a path of
#   4,000; 4,001 layers, each adding the 4,000 columns of bits of the clique,
#   the layers shared among the threads.
# - path-20000: 19,999 layers whose range grows by one a layer, every column
#   linked; the points visited are the sum of the ranges, about 2e8, so that
#   the search's time (the run's less the read-only run's, the same file with
#   a 1 on the last diagonal cell, refused after the whole read) over 2e8 is
#   the cost of one point.
# The machine may be shared: the load average is printed before each figure.
# The stages alone: build/tests/bench/chemins-bench
#   --benchmark_filter='lollipop-8000|path-20000|PoolHandOver'
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/chemins-search-bench}
runs=${RUNS:-10}

. bench/release-build.sh
release_build hyperfine:hyperfine
program=$built/chemins
generate=$built/bench/chemins-generate

# median milliseconds of command $2, run in folder $1
median() {
  (cd "$1" && hyperfine -w 1 -r "$runs" -n run --export-csv "$work/last.csv" "$2 < numbered > /dev/null" >/dev/null 2>&1)
  awk -F, 'NR == 2 { printf "%.0f", $4 * 1000 }' "$work/last.csv"
}

# family points: generates the folders once, then times each setting
run_case() {
  local dir=$work/$1-$2 ro=$work/$1-$2-readonly
  mkdir -p "$dir" "$ro"
  [ -s "$dir/matrice.txt" ] || "$generate" "$1" "$2" "$dir" >"$dir/named"
  [ -s "$ro/matrice.txt" ] || "$generate" "$1" "$2" "$ro" --loop-last >/dev/null
  head -n 1 "$dir/named" >"$dir/numbered" && echo 0 >>"$dir/numbered"
  cp "$dir/numbered" "$ro/numbered"
  for setting in "all cores:" "2 cores:taskset -c 0,1" "1 thread:env CHEMINS_THREADS=1"; do
    local prefix=${setting#*:}
    local run ro_run
    run=$(median "$dir" "$prefix${prefix:+ }$program")
    ro_run=$(median "$ro" "$prefix${prefix:+ }$program")
    printf '| %s-%s | %s | %s ms | %s ms | %s |\n' "$1" "$2" "${setting%%:*}" "$run" "$ro_run" \
      "$(cut -d' ' -f1 /proc/loadavg)"
  done
}

mkdir -p "$work"
echo "| network | threads | whole run | read-only run | load average |"
echo "|---|---|---|---|---|"
run_case lollipop 8000
run_case path 20000
