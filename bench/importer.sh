#!/usr/bin/env bash
# Times chemins-importer on a random edge list of 100,000 edges over 10,000
# points (its matrix is 200 MB) beside `cat` of the matrix it writes (warm
# cache, hyperfine), and reads its peak memory:
#   bash bench/importer.sh [points] [edges] [work folder]
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-10000}
edges=${2:-100000}
work=${3:-/tmp/chemins-importer-bench}
runs=${RUNS:-10}

. bench/release-build.sh
release_build hyperfine:hyperfine /usr/bin/time:time
importer=$built/chemins-importer

mkdir -p "$work"
# Distinct random pairs, a point named "ville<k>", every point on some edge
# when there are enough edges: a path through all of them first.
[ -s "$work/routes.csv" ] || python3 - "$points" "$edges" "$work/routes.csv" <<'PY'
import random, sys
points, edges, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
random.seed(17)
order = list(range(points)); random.shuffle(order)
pairs = {(min(a, b), max(a, b)) for a, b in zip(order, order[1:])}
while len(pairs) < edges:
    a, b = random.randrange(points), random.randrange(points)
    if a != b: pairs.add((min(a, b), max(a, b)))
with open(path, "w") as out:
    out.write("de;à\n")
    for a, b in pairs: out.write(f"ville{a};ville{b}\n")
PY
cd "$work"
"$importer" --force routes.csv >/dev/null
ls -l matrice.txt texte.txt
hyperfine -w 2 -r "$runs" "cat matrice.txt > /dev/null" "$importer --force routes.csv > /dev/null"
/usr/bin/time -v "$importer" --force routes.csv 2>&1 >/dev/null | grep -E "Maximum resident|Elapsed"
