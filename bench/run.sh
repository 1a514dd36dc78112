#!/usr/bin/env bash
# Times the whole program on each generated family, beside `cat` of the same
# matrice.txt (warm cache), and reads its peak memory; prints a Markdown table.
#   bash bench/run.sh [points] [work folder]
# Medians over 10 runs of hyperfine. Installs hyperfine and time from Debian's
# packages when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-5000}
work=${2:-/tmp/chemins-bench}
runs=${RUNS:-10}

for tool in hyperfine:hyperfine /usr/bin/time:time; do
  command -v "${tool%%:*}" >/dev/null || { sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo;
    $sudo apt-get install -y -q "${tool##*:}" >/dev/null; }
done

cmake -S . -B build/bench-release -DCMAKE_BUILD_TYPE=Release -DCHEMINS_TESTS=OFF >/dev/null
cmake --build build/bench-release -j "$(nproc)" >/dev/null
program=$PWD/build/bench-release/chemins
generate=$PWD/build/bench-release/bench/chemins-generate

median() {  # median milliseconds of "$3 < $2 > /dev/null", from hyperfine's CSV
  hyperfine -w 2 -r "$runs" --export-csv "$1.csv" "$3 < $2 > /dev/null" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$1.csv"
}

echo "| family | points | matrice.txt | cat | chemins | ratio | named | peak memory | memory bound |"
echo "|---|---|---|---|---|---|---|---|---|"
run_family() {
  local family=$1 size=$2 dir=$work/$1-$2
  mkdir -p "$dir"
  [ -s "$dir/matrice.txt" ] || "$generate" "$family" "$size" "$dir" >"$dir/named"
  head -n 1 "$dir/named" >"$dir/numbered" && echo 0 >>"$dir/numbered"
  local n; n=$(head -n 1 "$dir/named")
  cd "$dir"
  local cat_ms run_ms named_ms peak
  cat_ms=$(median cat /dev/null "cat matrice.txt")
  run_ms=$(median numbered numbered "$program")
  named_ms=$(median named named "$program")
  peak=$(/usr/bin/time -f %M "$program" <numbered 2>&1 >/dev/null | tail -n 1)
  cd - >/dev/null
  awk -v f="$family" -v n="$n" -v bytes="$(stat -c %s "$dir/matrice.txt")" -v c="$cat_ms" -v r="$run_ms" \
    -v named="$named_ms" -v peak="$peak" 'BEGIN {
      bound = (1.15 * 4 * n * n + 32 * 1048576) / 1048576
      printf "| %s | %d | %.0f MB | %.1f ms | %.1f ms | %.1f | %.1f ms | %.0f MiB | %.0f MiB |\n",
        f, n, bytes / 1e6, c, r, r / c, named, peak / 1024, bound }'
}
for family in path grid sparse dense layered; do run_family "$family" "$points"; done
run_family sparse 10000
