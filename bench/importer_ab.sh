#!/usr/bin/env bash
# Sets two builds of chemins-importer side by side on the edge list of
# bench/importer.sh (make it first: bash bench/importer.sh), in the same
# rounds: each round runs dd writing the same matrix into a new file, dd
# followed by one fsync (conv=fsync), then each importer into a new folder
# and each with --force over its last files, the two importers' order
# swapped every round. Prints the medians, their ratios to dd + fsync, and
# the load average before and after; checks every round that both wrote the
# same bytes.
#   bash bench/importer_ab.sh BEFORE AFTER [work folder] [rounds]
# On a shared machine pin it, for instance: taskset -c 4,5 bash bench/importer_ab.sh ...
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "$2")
work=$(realpath "${3:-/tmp/chemins-importer-bench}")
rounds=${4:-15}
[ -s "$work/routes.csv" ] || { echo "no $work/routes.csv: run bash bench/importer.sh first" >&2; exit 1; }

python3 - "$before" "$after" "$work" "$rounds" <<'PY'
import filecmp, os, shutil, statistics, subprocess, sys, time
importers, work, rounds = {"before": sys.argv[1], "after": sys.argv[2]}, sys.argv[3], int(sys.argv[4])
copy = f"{work}/copy.txt"
def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1e3
folders = {name: f"{work}/ab-{name}" for name in importers}
for name, folder in folders.items():
    os.makedirs(folder, exist_ok=True)
    subprocess.run([importers[name], "--force", "../routes.csv"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
times = {}
def add(name, value): times.setdefault(name, []).append(value)
print(f"load average before: {os.getloadavg()[0]:.1f}")
for round in range(rounds):
    for name, sync in (("dd", []), ("dd + fsync", ["conv=fsync"])):
        if os.path.exists(copy): os.unlink(copy)
        add(name, timed(["dd", f"if={folders['before']}/matrice.txt", f"of={copy}", "bs=256K", "status=none"] + sync, work))
    order = list(importers) if round % 2 == 0 else list(reversed(importers))
    for name in order:
        fresh = f"{work}/ab-fresh-{name}"
        shutil.rmtree(fresh, ignore_errors=True)
        os.mkdir(fresh)
        add(f"{name}, new folder", timed([importers[name], "../routes.csv"], fresh))
    for name in order:
        add(f"{name}, --force", timed([importers[name], "--force", "../routes.csv"], folders[name]))
    for file in ("matrice.txt", "texte.txt"):
        for place in ("ab-fresh-", "ab-"):
            if not filecmp.cmp(f"{work}/{place}before/{file}", f"{work}/{place}after/{file}", shallow=False):
                sys.exit(f"round {round}: {place}*/{file} differ")
synced = statistics.median(times["dd + fsync"])
for name, values in times.items():
    median = statistics.median(values)
    print(f"{name}: {median:.1f} ms (median of {rounds}), {median / synced:.2f} x dd + fsync")
print(f"load average after: {os.getloadavg()[0]:.1f}")
os.unlink(copy)
for name in importers:
    shutil.rmtree(f"{work}/ab-fresh-{name}")
    shutil.rmtree(folders[name])
PY
