#!/usr/bin/env bash
# Writes the same graph (sparse, POINTS points, default 10000) in each layout
# of matrice.txt the reader takes at full speed, then times on each, with
# every core, on two (taskset -c 0-1) and with one reading thread
# (CHEMINS_THREADS=1): the program's whole run, the verifier's, and the least
# any reader of the file takes (chemins-read-floor, by pread, nothing parsed).
# The layouts are timed in turn, ROUNDS rounds (default 5) of RUNS runs each
# (default 3) by hyperfine, so that a change in the machine's load falls on
# all of them alike; the medians of all runs are printed as a Markdown table:
# the time, the time per byte, and the ratios to the one-blank layout's time
# per byte and to the floor of the same file on as many cores; and the
# program's CPU time (user and system) per byte against the one-blank
# layout's, which a loaded machine moves less than the time.
#   bash bench/layouts.sh BUILD [POINTS] [WORK FOLDER]
# BUILD is a build folder with the benchmarks (build/tests, or a Release
# build); the files stay in WORK FOLDER (default /tmp/chemins-layouts) for the
# next run. Add `taskset -c ...` in front to keep the whole script off some
# cores.
set -euo pipefail
build=$(realpath "$1")
points=${2:-10000}
work=${3:-/tmp/chemins-layouts}
rounds=${ROUNDS:-5}
runs=${RUNS:-3}
program=$build/chemins
verifier=$build/chemins-verifier
floor=$build/bench/chemins-read-floor
generate=$build/bench/chemins-generate

layouts="one-blank doubled-blanks three-byte-cells minus-ones tabs crlf"

# The folder of one layout, from the generator or from the one-blank file.
write_layout() {
  local name=$1 dir=$work/$1 base=$work/one-blank
  mkdir -p "$dir"
  [ -s "$dir/matrice.txt" ] && return
  case $name in
    one-blank) "$generate" sparse "$points" "$dir" >"$dir/answers" ;;
    crlf) "$generate" sparse "$points" "$dir" crlf >"$dir/answers" ;;
    minus-ones) "$generate" sparse "$points" "$dir" --value -1 >"$dir/answers" ;;
    doubled-blanks) sed 's/ /  /g' "$base/matrice.txt" >"$dir/matrice.txt" ;;
    tabs) tr ' ' '\t' <"$base/matrice.txt" >"$dir/matrice.txt" ;;
    # Every cell three bytes: "-1 ", "0  ", and "-1\n", "0 \n" at a line's end.
    three-byte-cells) sed -e 's/0 /0  /g' -e 's/0$/0 /' "$work/minus-ones/matrice.txt" >"$dir/matrice.txt" ;;
  esac
  [ -s "$dir/answers" ] || cp "$base/answers" "$dir/answers"
  [ -s "$dir/texte.txt" ] || cp "$base/texte.txt" "$dir/texte.txt"
  head -n 1 "$dir/answers" >"$dir/numbered"
  echo 0 >>"$dir/numbered"
}

for name in one-blank minus-ones $layouts; do
  write_layout "$name"
done

times=$(mktemp -d)
# Appends the times of RUNS runs of "$3" in folder $1 to $times/$2.
timed() {
  (cd "$1" && hyperfine -w 0 -r "$runs" --export-json "$times/last.json" "$3" >/dev/null 2>&1)
  python3 -c "import json, sys; print('\n'.join(str(t) for t in json.load(open(sys.argv[1]))['results'][0]['times']))" \
    "$times/last.json" >>"$times/$2"
  python3 -c "import json, sys; r = json.load(open(sys.argv[1]))['results'][0]; print(r['user'] + r['system'])" \
    "$times/last.json" >>"$times/$2.cpu"
}

for round in $(seq "$rounds"); do
  for cores in all 2 1; do
    pin="" env=""
    [ "$cores" = 2 ] && pin="taskset -c 0-1"
    [ "$cores" = 1 ] && env="CHEMINS_THREADS=1"
    for name in $layouts; do
      dir=$work/$name
      timed "$dir" "$name.$cores.floor" "$env $pin $floor matrice.txt pread > /dev/null"
      timed "$dir" "$name.$cores.program" "$env $pin $program < numbered > /dev/null"
      timed "$dir" "$name.$cores.verifier" "$env $pin $verifier > /dev/null"
    done
  done
done

for name in $layouts; do
  echo "$name $(stat -c %s "$work/$name/matrice.txt")"
done >"$times/bytes"
python3 - "$times" "$layouts" <<'EOF'
import statistics, sys
folder, layouts = sys.argv[1], sys.argv[2].split()
size = dict(line.split() for line in open(folder + "/bytes"))
def median(name, cores, tool):
    return statistics.median(float(t) for t in open(f"{folder}/{name}.{cores}.{tool}")) * 1000
print("| layout | MB | cores | floor (pread) | chemins | ns/byte | vs one blank | vs floor "
      "| CPU vs one blank | verifier | vs chemins |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for cores in ["all", "2", "1"]:
    base = median("one-blank", cores, "program") / int(size["one-blank"])
    base_cpu = median("one-blank", cores, "program.cpu") / int(size["one-blank"])
    for name in layouts:
        b = int(size[name])
        f, p, c, v = (median(name, cores, t) for t in ("floor", "program", "program.cpu", "verifier"))
        label = {"all": "all", "2": "2", "1": "1 thread"}[cores]
        print(f"| {name} | {b / 1e6:.0f} | {label} | {f:.1f} ms | {p:.1f} ms | {p * 1e6 / b:.3f} "
              f"| {p / b / base:.2f} | {p / f:.2f} | {c / b / base_cpu:.2f} | {v:.1f} ms | {v / p:.2f} |")
EOF
rm -rf "$times"
