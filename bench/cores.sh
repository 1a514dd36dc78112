#!/usr/bin/env bash
# Times whole runs with every core, with two (taskset -c 0-1) and with one
# reading thread (CHEMINS_THREADS=1), beside `cat` of the same matrice.txt,
# back to back, medians of RUNS runs (default 10), and reads the peak resident
# memory with every core; prints a Markdown table.
#   bash bench/cores.sh PROGRAM FOLDER...
# Each folder holds matrice.txt and `numbered`, the answers of a run without
# names (bench/run.sh makes such folders; so does
# `chemins-generate FAMILY POINTS FOLDER` followed by
# `head -n 1 FOLDER/named > FOLDER/numbered; echo 0 >> FOLDER/numbered`).
# CHEMINS_THREADS=N in the environment sets the thread count of the
# "all cores" column. IDLE=1 sleeps 3 seconds before every run (the idle
# protocol: the kernel has then put the freed pages of the last run to other
# use), instead of running them back to back.
set -euo pipefail
program=$(realpath "$1")
shift

. "$(dirname "$0")/median.sh"

echo "| network | matrice.txt | cat | all cores | ratio | cat, 2 cores | 2 cores | ratio | one thread | ratio | peak memory |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for dir in "$@"; do
  cd "$dir"
  cat_all=$(median 0 "cat matrice.txt > /dev/null")
  all=$(median 0 "$program < numbered > /dev/null")
  cat_two=$(median 0 "taskset -c 0-1 cat matrice.txt > /dev/null")
  two=$(median 0 "taskset -c 0-1 $program < numbered > /dev/null")
  one=$(median 0 "CHEMINS_THREADS=1 $program < numbered > /dev/null")
  sleep 3
  peak=$(/usr/bin/time -f %M "$program" <numbered 2>&1 >/dev/null | tail -n 1)
  awk -v f="$(basename "$dir")" -v bytes="$(stat -c %s matrice.txt)" -v ca="$cat_all" -v a="$all" \
    -v ct="$cat_two" -v t="$two" -v o="$one" -v peak="$peak" 'BEGIN {
      printf "| %s | %.0f MB | %d ms | %d ms | %.2f | %d ms | %d ms | %.2f | %d ms | %.2f | %.0f MiB |\n",
        f, bytes / 1e6, ca, a, a / ca, ct, t, t / ct, o, o / ca, peak / 1024 }'
  cd - >/dev/null
done
