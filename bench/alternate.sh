#!/usr/bin/env bash
# Sets builds of the program side by side on one folder, with cat of the
# same matrice.txt, in the same rounds: each round runs cat then every
# program, RUNS runs each (default 10, after one warm-up, by hyperfine, as
# bench/floor.sh does), with every core and then on two (taskset -c 0-1);
# prints for each the median of the rounds' medians and its ratio to cat's,
# and the load average before and after. On a shared machine the load moves
# every time between rounds; taken in the same rounds, the ratios move less.
#   bash bench/alternate.sh ROUNDS FOLDER PROGRAM...
# FOLDER holds matrice.txt and `numbered` (see bench/cores.sh); each PROGRAM
# is the path of a chemins.
set -euo pipefail
rounds=$1
dir=$(realpath "$2")
shift 2
programs=()
for program in "$@"; do
  programs+=("$(realpath "$program")")
done
cd "$dir"
json=$(mktemp)
trap 'rm -f "$json"' EXIT
echo "load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for cores in all 2; do
  pin=""
  [ "$cores" = 2 ] && pin="taskset -c 0-1"
  for round in $(seq "$rounds"); do
    for k in cat "${!programs[@]}"; do
      if [ "$k" = cat ]; then
        command="$pin cat matrice.txt > /dev/null"
      else
        command="$pin ${programs[$k]} < numbered > /dev/null"
      fi
      hyperfine -w 1 -r "${RUNS:-10}" --export-json "$json" "$command" >/dev/null 2>&1
      python3 -c "import json, sys; print(sys.argv[1], json.load(open(sys.argv[2]))['results'][0]['median'] * 1000)" \
        "$k" "$json"
    done
  done | python3 -c "
import statistics, sys
names = sys.argv[3:]
times = {}
for line in sys.stdin:
    key, value = line.split()
    times.setdefault(key, []).append(float(value))
cat = statistics.median(times['cat'])
print('| %s | %s cores | cat | %.2f ms | 1.00 | %s |' % (sys.argv[1], sys.argv[2], cat, ' '.join('%.1f' % t for t in times['cat'])))
for k, name in enumerate(names):
    t = statistics.median(times[str(k)])
    print('| %s | %s cores | %s | %.2f ms | %.2f | %s |' % (sys.argv[1], sys.argv[2], name, t, t / cat,
          ' '.join('%.1f' % x for x in times[str(k)])))
" "$(basename "$dir")" "$cores" "${programs[@]}"
done
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
