#!/usr/bin/env bash
# The edge writer into a file beside dd writing as many bytes, from a file in
# the page cache, into a new file of the same folder; medians of 10 runs, and
# the writer's time over dd's.
#   bash bench/write.sh [build folder] [folder for the files]
# The writer's figure (BM_WriteEdgesToFile, ten million numbered edges, about
# 259 MB, formatting included, wall-clock time) comes from the micro-benchmarks;
# BM_WriteEdges gives the formatting alone, into /dev/null. Run on one core
# (taskset -c 12), the program writes each block itself between edges; on two
# or more (taskset -c 12,13), a writer thread writes a block while the next is
# formatted. dd runs on the same cores.
set -euo pipefail
build=${1:-build/bench-release}
dir=${2:-${TMPDIR:-/tmp}}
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
