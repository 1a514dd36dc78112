#!/usr/bin/env bash
# Times chemins-importer on a random edge list of 100,000 edges over 10,000
# points (its matrix is 200 MB) beside `cat` of the matrix it writes (warm
# cache, hyperfine), and reads its peak memory; then, in rounds that
# alternate them (RUNS rounds), dd writing the same matrix into a new file,
# dd followed by one fsync of it (conv=fsync), the import into a new folder
# and the import with --force over its last files, with their medians and the
# imports' ratios to dd followed by its fsync:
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

python3 - "$importer" "$work" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time
importer, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
copy, fresh = f"{work}/copy.txt", f"{work}/fresh"
def timed(command, cwd=work):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1e3
names = ["dd", "dd + fsync", "import, new folder", "import --force"]
times = {name: [] for name in names}
print(f"load average {os.getloadavg()[0]:.1f}")
for _ in range(rounds):
    for name, sync in (("dd", []), ("dd + fsync", ["conv=fsync"])):
        if os.path.exists(copy): os.unlink(copy)
        times[name].append(timed(["dd", "if=matrice.txt", f"of={copy}", "bs=256K", "status=none"] + sync))
    shutil.rmtree(fresh, ignore_errors=True)
    os.mkdir(fresh)
    times["import, new folder"].append(timed([importer, "../routes.csv"], fresh))
    times["import --force"].append(timed([importer, "--force", "routes.csv"]))
synced = statistics.median(times["dd + fsync"])
for name in names:
    median = statistics.median(times[name])
    print(f"{name}: {median:.1f} ms (median of {rounds}), {median / synced:.2f} x dd + fsync")
print(f"load average {os.getloadavg()[0]:.1f}")
os.unlink(copy)
shutil.rmtree(fresh)
PY
