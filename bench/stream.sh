#!/usr/bin/env bash
# Streams a sparse network (average degree 8, from chemins-stream) through a
# named pipe that the program reads as matrice.txt, never stored on disk, and
# times it beside `cat` draining the same stream; prints a Markdown row:
# network, bytes streamed, pipe buffer, the generator alone, cat, chemins,
# ratio, peak memory.
#   bash bench/stream.sh [points] [work folder]     (default 300000 points, 180 GB)
# PIPE_BYTES=N has the generator ask for a pipe buffer of N bytes (default
# 1 MiB; 0 keeps the system's 64 KiB), the same for cat and the program.
# BUILD=folder builds there (default build/bench-release).
# RUNS=N runs of each, alternated (default 3); medians (of an even count, the
# lower middle). The generator alone,
# into /dev/null, is timed first: it must be far faster than either reader.
# The peak resident memory is the program's, from /usr/bin/time; its last
# answer stays in the work folder (`answer`).
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-300000}
work=${2:-/tmp/chemins-stream}
pipe_bytes=${PIPE_BYTES:-1048576}
runs=${RUNS:-3}

build=$PWD/${BUILD:-build/bench-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCHEMINS_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 >/dev/null
program=$build/chemins
stream=$build/bench/chemins-stream

mkdir -p "$work"
cd "$work"
rm -f matrice.txt texte.txt
mkfifo -m 600 matrice.txt
printf '%d\n0\n' "$points" >answers
generate=("$stream" sparse "$points" 1 --pipe-bytes "$pipe_bytes")

# seconds of the command "$@", its output into the file $out
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
drain_cat() { "${generate[@]}" >matrice.txt & cat matrice.txt >/dev/null; wait; }
drain_program() {
  "${generate[@]}" >matrice.txt &
  /usr/bin/time -f %M -o peak "$program" <answers >answer
  wait
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

alone=$(seconds "${generate[@]}" >/dev/null)
bytes=$((2 * points * points))  # n numbers of one digit and a separator a row
: >cat.times
: >program.times
for _ in $(seq "$runs"); do
  seconds drain_cat >>cat.times
  seconds drain_program >>program.times
done
cat_s=$(median <cat.times)
program_s=$(median <program.times)
buffer="$((pipe_bytes / 1024)) KiB"
[ "$pipe_bytes" = 0 ] && buffer="64 KiB, the system's"
awk -v n="$points" -v bytes="$bytes" -v alone="$alone" -v c="$cat_s" -v p="$program_s" \
  -v peak="$(cat peak)" -v buffer="$buffer" 'BEGIN {
    printf "| sparse-%d | %.1f GB | %s | %.2f s | %.1f s | %.1f s | %.2f | %.0f MiB |\n",
      n, bytes / 1e9, buffer, alone, c, p, p / c, peak / 1024 }'
