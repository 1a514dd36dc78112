#!/usr/bin/env bash
# The edge writer into a file beside dd writing as many bytes, from a file in
# the page cache, into a new file of the same folder; then the whole program
# on a network whose output is large, beside dd of that output.
#   bash bench/write.sh [build folder] [folder for the files]
# First part: the writer's figure (BM_WriteEdgesToFile, ten million numbered
# edges, about 259 MB, formatting included, wall-clock time) comes from the
# micro-benchmarks; BM_WriteEdges gives the formatting alone, into /dev/null.
# Run on one core (taskset -c 12), the program writes each block itself
# between edges; on two or more (taskset -c 12,13), a writer thread writes a
# block while the next is formatted. dd runs on the same cores.
# Second part: the complete bipartite network of 6,001 points (odd points
# against even ones, as bench/dessiner.sh makes it), whose second layer
# prints 9,000,000 edges, 231 MB in all, run by number into a new file, and dd
# copying that output, in the page cache, into a new file: ROUNDS rounds
# (default 15) that alternate the two commands, with every core and under
# taskset -c CORES (default 0,1); the medians and their ratio. The load
# average is printed before and after each. COMPARE="build-a build-b" runs
# the chemins of those builds too, in the same rounds, each after the first
# build's (to set a change beside the code before it); PART=2 runs the second
# part only (for builds made without the micro-benchmarks).
set -euo pipefail
build=$(realpath "${1:-build/bench-release}")
dir=${2:-${TMPDIR:-/tmp}}
programs="$build/chemins"
for other in ${COMPARE:-}; do programs="$programs $(realpath "$other")/chemins"; done
if [ "${PART:-}" != 2 ]; then
"$build/bench/chemins-bench" --benchmark_filter='WriteEdges' --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep median | tee "$dir/write-bench"
bytes=258888890
head -c "$bytes" /dev/zero | tr '\0' 'x' >"$dir/write-source"
cat "$dir/write-source" >/dev/null
hyperfine -N -w 2 -r 10 --prepare "rm -f $dir/write-copy" --export-json "$dir/write-dd.json" \
  "dd if=$dir/write-source of=$dir/write-copy bs=64K status=none" 2>/dev/null | grep -E 'Time|Range'
python3 - "$dir/write-bench" "$dir/write-dd.json" <<'PY'
import json, sys
writer = [float(l.split()[1]) for l in open(sys.argv[1]) if l.startswith("BM_WriteEdgesToFile")][0]
dd = json.load(open(sys.argv[2]))["results"][0]["median"] * 1e3
print(f"writer {writer:.1f} ms, dd {dd:.1f} ms (median): ratio {writer / dd:.2f}")
PY
rm -f "$dir/write-source" "$dir/write-copy" "$dir/write-bench" "$dir/write-dd.json"
fi

network=$dir/write-bipartite
mkdir -p "$network"
python3 - 6001 "$network/matrice.txt" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
even = " ".join("1" if j % 2 else "0" for j in range(n)) + "\n"
odd = " ".join("0" if j % 2 else "1" for j in range(n)) + "\n"
with open(path, "w") as f:
    for i in range(n):
        f.write(even if i % 2 == 0 else odd)
PY
printf '6001\n0\n' >"$network/numbered"
(cd "$network" && "$build/chemins" <numbered >"$network/reference")
cat "$network/matrice.txt" "$network/reference" >/dev/null
python3 - "$network" "${ROUNDS:-15}" "${CORES:-0,1}" $programs <<'PY'
import os, statistics, subprocess, sys, time
network, rounds, cores, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
reference, out = f"{network}/reference", f"{network}/written"
def timed(command, stdin=None):
    if os.path.exists(out): os.unlink(out)
    with open(out, "wb") as target:
        start = time.perf_counter()
        subprocess.run(command, stdin=stdin, stdout=target, check=True, cwd=network)
        return (time.perf_counter() - start) * 1e3
for pin in ([], ["taskset", "-c", cores]):
    print(f"{'every core' if not pin else 'taskset -c ' + cores}: load average {os.getloadavg()[0]:.1f}")
    dd, runs = [], {program: [] for program in programs}
    for _ in range(rounds):
        dd.append(timed(pin + ["dd", f"if={reference}", "bs=256K", "status=none"]))
        for program in programs:
            with open(f"{network}/numbered") as answers:
                runs[program].append(timed(pin + [program], answers))
            if open(out, "rb").read() != open(reference, "rb").read():
                sys.exit(f"{program}: the output differs from the first run's")
    a = statistics.median(dd)
    print(f"  dd {a:.1f} ms (median of {rounds})")
    for program, times in runs.items():
        b = statistics.median(times)
        print(f"  {program} {b:.1f} ms: ratio {b / a:.2f}")
    print(f"  load average after {os.getloadavg()[0]:.1f}")
PY
rm -rf "$network"
