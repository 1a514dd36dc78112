#!/usr/bin/env bash
# Sets the program's whole run beside the least any reader of the same file
# takes here (chemins-read-floor: the file read as the program reads it, by
# pread, or mapped, with nothing parsed) and beside cat, with every core and
# with two (taskset -c 0-1); medians of RUNS runs (default 10), back to back,
# or with IDLE=1 after 3 seconds idle. Prints a Markdown table, in ms and as
# ratios to cat's time on as many cores, and how much of the file the page
# cache held in large folios after the runs (chemins-read-floor FILE folios,
# which needs root; "unknown" otherwise): cat and the floor move with it.
#   bash bench/floor.sh BUILD FOLDER...
# BUILD is a build folder with the tests and benchmarks (build/tests); each
# folder holds matrice.txt and `numbered` (see bench/cores.sh).
set -euo pipefail
build=$(realpath "$1")
shift
program=$build/chemins
floor=$build/bench/chemins-read-floor

. "$(dirname "$0")/median.sh"

echo "| network | cores | cat | pread, nothing parsed | mapped, nothing parsed | chemins | folios |"
echo "|---|---|---|---|---|---|---|"
for dir in "$@"; do
  cd "$dir"
  for cores in all 2; do
    pin=""
    [ "$cores" = 2 ] && pin="taskset -c 0-1"
    c=$(median 1 "$pin cat matrice.txt > /dev/null")
    p=$(median 1 "$pin $floor matrice.txt pread > /dev/null")
    m=$(median 1 "$pin $floor matrice.txt map > /dev/null")
    r=$(median 1 "$pin $program < numbered > /dev/null")
    folios=$("$floor" matrice.txt folios | sed 's/ of [0-9]* pages in large folios,/,/')
    awk -v f="$(basename "$dir")" -v n="$cores" -v c="$c" -v p="$p" -v m="$m" -v r="$r" -v l="$folios" 'BEGIN {
      printf "| %s | %s | %.1f ms | %.1f ms (%.2f) | %.1f ms (%.2f) | %.1f ms (%.2f) | %s |\n",
        f, n, c, p, p / c, m, m / c, r, r / c, l }'
  done
  cd - >/dev/null
done
