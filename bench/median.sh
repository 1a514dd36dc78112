# Sourced by cores.sh and floor.sh:
#   median DIGITS COMMAND
# prints the median milliseconds, with DIGITS decimals, of RUNS runs of
# COMMAND (default 10) by hyperfine after one warm-up run, back to back, or
# with IDLE=1 after 3 seconds of sleep before every run.
median() {
  local prepare=() json
  [ "${IDLE:-0}" = 1 ] && prepare=(--prepare "sleep 3")
  json=$(mktemp)
  hyperfine -w 1 -r "${RUNS:-10}" "${prepare[@]}" --export-json "$json" "$2" >/dev/null 2>&1
  python3 -c "import json, sys; print('%.${1}f' % (json.load(open(sys.argv[1]))['results'][0]['median'] * 1000))" "$json"
  rm -f "$json"
}
