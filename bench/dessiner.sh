#!/usr/bin/env bash
# chemins-dessiner on the hardest networks of up to 10,000 points: each
# family of chemins-generate, and the complete bipartite network (odd points
# against even ones) whose second layer selects 25 million edges. Prints the
# time, the peak memory (of the tool and of its Graphviz child) and the
# picture's size. Nothing here is a test: run it by hand after a build.
#   bash bench/dessiner.sh [BUILD_FOLDER] [POINTS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/tests}
points=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bipartite() {
  python3 - "$1" "$2" <<'PY'
import sys
n, path = int(sys.argv[1]) | 1, sys.argv[2]
even = " ".join("1" if j % 2 else "0" for j in range(n)) + "\n"
odd = " ".join("0" if j % 2 else "1" for j in range(n)) + "\n"
with open(path, "w") as f:
    for i in range(n):
        f.write(even if i % 2 == 0 else odd)
PY
}
printf '%-22s %8s %10s  %s\n' network seconds "peak KiB" picture
for family in sparse dense path grid layered lollipop path-clique band bipartite; do
  folder=$work/$family
  mkdir -p "$folder"
  if [ "$family" = bipartite ]; then
    bipartite "$points" "$folder/matrice.txt"
  else
    "$build/bench/chemins-generate" "$family" "$points" "$folder" >/dev/null
  fi
  for form in svg html; do
    flag=$([ "$form" = html ] && echo --html || true)
    measured=$( { /usr/bin/time -f "%e %M" "$build/chemins-dessiner" $flag -o "$work/out.$form" "$folder" >/dev/null; } 2>&1 | tail -1)
    size=$(grep -o -m1 'width="[^"]*" height="[^"]*"' "$work/out.$form")
    printf '%-22s %8s %10s  %s\n' "$family-$points $form" ${measured} "$size"
  done
  rm -rf "$folder"
done
