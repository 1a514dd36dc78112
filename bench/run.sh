#!/usr/bin/env bash
# Times the whole program on generated networks beside `cat` of the same
# matrice.txt, reads its peak memory, and prints a Markdown table.
#   bash bench/run.sh [work folder]        (BIG=1 adds the 40,000 and 100,000-point runs)
# Two protocols, medians of RUNS runs (default 10) of hyperfine each:
# - idle: 3 seconds of sleep before every run, as a person runs the program;
#   the kernel has then put the freed pages of the last run to other use;
# - back to back: the runs follow one another at once.
# "read-only" is the same file with a 1 on the last diagonal cell: the check
# rejects it, so that run reads and checks the matrix but makes no search; a
# search that costs little shows as a full run close to it.
# The peak resident memory comes from /usr/bin/time after 3 idle seconds.
# Installs hyperfine and time from Debian's packages when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/chemins-bench}

. bench/release-build.sh
release_build hyperfine:hyperfine /usr/bin/time:time
program=$built/chemins
generate=$built/bench/chemins-generate

# median milliseconds of command $2 run in the current folder; $1 names the
# CSV, $3 is hyperfine's --prepare command (empty: back to back)
median() {
  local prepare=()
  [ -n "$3" ] && prepare=(--prepare "$3")
  hyperfine -w 1 -r "${RUNS:-10}" "${prepare[@]}" --export-csv "$1.csv" "$2" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$1.csv"
}

# family size [generator options...]: generates once, then measures
run_case() {
  local family=$1 size=$2
  shift 2
  local name="$family-$size${*:+-}$(echo "$*" | tr -d ' -')"
  local dir=$work/$name ro=$work/$name-readonly
  mkdir -p "$dir" "$ro"
  [ -s "$dir/matrice.txt" ] || "$generate" "$family" "$size" "$dir" "$@" >"$dir/named"
  [ -s "$ro/matrice.txt" ] || "$generate" "$family" "$size" "$ro" "$@" --loop-last >/dev/null
  head -n 1 "$dir/named" >"$dir/numbered" && echo 0 >>"$dir/numbered"
  cp "$dir/numbered" "$ro/numbered"
  local n
  n=$(head -n 1 "$dir/named")
  local cells_per_byte=8  # the memory bound: 1.15 x the matrix at 1, 2 or 32 bits a cell, + 32 MiB
  case "$*" in *"-1"*) cells_per_byte=4 ;; *"-3"*) cells_per_byte=0.25 ;; esac
  local cat_idle run_idle cat_b2b run_b2b ro_idle peak
  cd "$dir"
  cat_idle=$(median cat-idle "cat matrice.txt > /dev/null" "sleep 3")
  run_idle=$(median run-idle "$program < numbered > /dev/null" "sleep 3")
  cat_b2b=$(median cat-b2b "cat matrice.txt > /dev/null" "")
  run_b2b=$(median run-b2b "$program < numbered > /dev/null" "")
  sleep 3
  peak=$(/usr/bin/time -f %M "$program" <numbered 2>&1 >/dev/null | tail -n 1)
  cd "$ro"
  ro_idle=$(median ro-idle "$program < numbered > /dev/null" "sleep 3")
  cd - >/dev/null
  awk -v f="$name" -v n="$n" -v bytes="$(stat -c %s "$dir/matrice.txt")" -v ci="$cat_idle" -v ri="$run_idle" \
    -v cb="$cat_b2b" -v rb="$run_b2b" -v ro="$ro_idle" -v peak="$peak" -v per="$cells_per_byte" 'BEGIN {
      bound = (1.15 * n * n / per + 32 * 1048576) / 1048576
      printf "| %s | %d | %.0f MB | %.0f ms | %.0f ms | %.1f | %.0f ms | %.0f ms | %.1f | %.0f ms | %.0f MiB | %.0f MiB |\n",
        f, n, bytes / 1e6, ci, ri, ri / ci, cb, rb, rb / cb, ro, peak / 1024, bound }'
}

echo "| network | points | matrice.txt | cat, idle | chemins, idle | ratio | cat, back to back | chemins, back to back | ratio | read-only run, idle | peak memory | memory bound |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
run_case sparse 10000
run_case dense 10000
run_case sparse 10000 --value -1
run_case sparse 4000 --value -3
run_case path-clique 4000
run_case band 4000
run_case lollipop 4000
if [ "${BIG:-0}" = 1 ]; then
  run_case sparse 40000
  RUNS=3 run_case sparse 100000
fi
