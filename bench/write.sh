#!/usr/bin/env bash
# The edge writer into a file beside dd writing as many bytes, from a file in
# the page cache, into a new file of the same folder; medians of 10 runs.
#   bash bench/write.sh [build folder] [folder for the files]
# The writer's figure (BM_WriteEdgesToFile, ten million numbered edges, about
# 259 MB, formatting included) comes from the micro-benchmarks; BM_WriteEdges
# gives the formatting alone, into /dev/null.
set -euo pipefail
build=${1:-build/bench-release}
dir=${2:-${TMPDIR:-/tmp}}
"$build/bench/chemins-bench" --benchmark_filter='WriteEdges' --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep median
bytes=258888890
head -c "$bytes" /dev/zero | tr '\0' 'x' >"$dir/write-source"
cat "$dir/write-source" >/dev/null
hyperfine -w 2 -r 10 --prepare "rm -f $dir/write-copy" \
  "dd if=$dir/write-source of=$dir/write-copy bs=64K status=none" 2>/dev/null | grep -E 'Time|Range'
rm -f "$dir/write-source" "$dir/write-copy"
