#!/usr/bin/env bash
# Times chemins-verifier beside the program on one generated matrix (warm
# cache, medians of hyperfine), and reads the peak memory of each:
#   bash bench/verifier.sh [points] [work folder]
# Four runs: the program with names; the verifier on the same folder (the
# matrix is usable, so the program's reader and check decide and the file is
# read once); the verifier on a copy with one entry flipped halfway down (the
# matrix is refused, so the file is read again to place the problem); the same
# on a dense matrix, where most entries wait for their mirrors.
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-10000}
work=${2:-/tmp/chemins-verifier-bench}
runs=${RUNS:-10}

. bench/release-build.sh
release_build hyperfine:hyperfine /usr/bin/time:time
program=$built/chemins
verifier=$built/chemins-verifier
generate=$built/bench/chemins-generate

usable=$work/usable
typo=$work/typo
mkdir -p "$usable" "$typo"
[ -s "$usable/matrice.txt" ] || "$generate" sparse "$points" "$usable" >"$usable/answers"
# Line points/2, number points*7/10: one byte of the usual layout, 0 or 1.
flip() {
  local offset=$(( (points / 2 - 1) * 2 * points + (points * 7 / 10 - 1) * 2 ))
  local old new
  old=$(dd if="$1" bs=1 skip="$offset" count=1 2>/dev/null)
  new=$([ "$old" = 0 ] && echo 1 || echo 0)
  printf '%s' "$new" | dd of="$1" bs=1 seek="$offset" conv=notrunc 2>/dev/null
}
if [ ! -s "$typo/matrice.txt" ]; then
  cp "$usable/matrice.txt" "$usable/texte.txt" "$typo/"
  flip "$typo/matrice.txt"
fi
# A dense matrix, half the pairs joined, refused for one entry: the located
# pass then keeps the most entries waiting for their mirrors.
dense=$work/dense-typo
mkdir -p "$dense"
if [ ! -s "$dense/matrice.txt" ]; then
  "$generate" dense "$points" "$dense" >/dev/null
  flip "$dense/matrice.txt"
fi

median() {  # median milliseconds of "$2" run in folder $1
  (cd "$1" && hyperfine -w 2 -r "$runs" -i --export-csv "$work/median.csv" "$2" >/dev/null 2>&1)
  awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$work/median.csv"
}

peak() {  # peak resident memory in MiB of "$2" run in folder $1
  (cd "$1" && /usr/bin/time -f %M sh -c "$2" 2>&1 >/dev/null | tail -n 1) | awk '{ printf "%.0f", $1 / 1024 }'
}

echo "| run | matrice.txt | median | peak memory |"
echo "|---|---|---|---|"
bytes=$(stat -c %s "$usable/matrice.txt")
row() { echo "| $1 | $(( bytes / 1000000 )) MB | $(median "$2" "$3") ms | $(peak "$2" "$3") MiB |"; }
row "chemins, with names" "$usable" "$program < answers > /dev/null"
row "chemins-verifier, usable" "$usable" "$verifier > /dev/null"
row "chemins-verifier, one entry flipped" "$typo" "$verifier > /dev/null"
row "chemins-verifier, dense, one entry flipped" "$dense" "$verifier > /dev/null"
