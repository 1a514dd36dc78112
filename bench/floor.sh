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
# BEFORE=PROGRAM adds a column for another build of the program (the one a
# change started from), and ROUNDS=K (default 1) takes the RUNS runs of every
# command K times over, the commands taking turns in each round, so that the
# load of a shared machine falls alike on all of them; the medians are then
# over all K x RUNS runs, and the last column is the program's time over the
# pread floor's (over BEFORE's, when given, too).
set -euo pipefail
build=$(realpath "$1")
shift
program=$build/chemins
floor=$build/bench/chemins-read-floor
before=${BEFORE:+$(realpath "$BEFORE")}

. "$(dirname "$0")/median.sh"

# Median ms of every run of each of the commands, taking turns ROUNDS times.
medians() {
  local json all
  all=$(mktemp)
  for _ in $(seq "${ROUNDS:-1}"); do
    for command in "$@"; do
      json=$(mktemp)
      hyperfine -w 1 -r "${RUNS:-10}" --export-json "$json" "$command" >/dev/null 2>&1
      python3 -c "import json, sys; print(sys.argv[2], *json.load(open(sys.argv[1]))['results'][0]['times'])" \
        "$json" "$(printf %s "$command" | md5sum | cut -c1-8)" >>"$all"
      rm -f "$json"
    done
  done
  for command in "$@"; do
    python3 -c "
import statistics, sys
key = sys.argv[2]
times = [float(t) for line in open(sys.argv[1]) for t in line.split()[1:] if line.split()[0] == key]
print('%.1f' % (statistics.median(times) * 1000))" "$all" "$(printf %s "$command" | md5sum | cut -c1-8)"
  done
  rm -f "$all"
}

header="| network | cores | cat | pread, nothing parsed | mapped, nothing parsed | chemins |"
[ -n "$before" ] && header="$header before |"
echo "$header folios | chemins / floor |"
echo "|---|---|---|---|---|---|${before:+---|}---|---|"
for dir in "$@"; do
  cd "$dir"
  for cores in all 2; do
    pin=""
    [ "$cores" = 2 ] && pin="taskset -c 0-1"
    commands=("$pin cat matrice.txt > /dev/null" "$pin $floor matrice.txt pread > /dev/null"
      "$pin $floor matrice.txt map > /dev/null" "$pin $program < numbered > /dev/null")
    [ -n "$before" ] && commands+=("$pin $before < numbered > /dev/null")
    read -r -d '' c p m r b < <(medians "${commands[@]}"; printf '\0') || true
    folios=$("$floor" matrice.txt folios | sed 's/ of [0-9]* pages in large folios,/,/')
    awk -v f="$(basename "$dir")" -v n="$cores" -v c="$c" -v p="$p" -v m="$m" -v r="$r" -v b="${b:-}" -v l="$folios" 'BEGIN {
      printf "| %s | %s | %.1f ms | %.1f ms (%.2f) | %.1f ms (%.2f) | %.1f ms (%.2f) |", f, n, c, p, p / c, m, m / c, r, r / c
      if (b != "") printf " %.1f ms (%.2f) |", b, b / c
      printf " %s | %.2f", l, r / p
      if (b != "") printf " (before %.2f)", b / p
      printf " |\n" }'
  done
  cd - >/dev/null
done
