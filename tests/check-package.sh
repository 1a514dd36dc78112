#!/usr/bin/env bash
# Checks a built .deb as a user would meet it: unpacks it into a scratch root,
# checks that it declares its libraries and ships a man page for each program,
# then runs the installed chemins in the installed example folder with the
# answers of the README's sample session and compares its output, byte for
# byte, with what that session shows; the same from the installed routes.csv
# through the installed importer.
#   bash tests/check-package.sh build/package/chemins_<version>_<arch>.deb
set -euo pipefail
deb=$(realpath "$1")
readme=$(realpath "$(dirname "$0")/../README.md")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$root/tree"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
    fail "Depends lacks $library: $depends"
done
for program in "$root"/tree/usr/bin/*; do
  [ -f "$root/tree/usr/share/man/man1/$(basename "$program").1" ] || fail "no man page for $program"
done
examples=$root/tree/usr/share/doc/chemins/examples
[ -f "$examples/matrice.txt" ] && [ -f "$examples/texte.txt" ] || fail "example network not installed"

# The session block of the README is what a terminal shows: the program's
# output with each typed answer and its line feed after the prompt it
# answers. The answers are taken out of the prompt lines (the last word of
# each line before the first empty one) to give the console's input and the
# program's own output.
awk -v answers="$root/answers" -v expected="$root/expected" '
  /^## A session/ { inside = 1; next }
  !inside { next }
  /^    / { line[++n] = substr($0, 5); next }
  /^$/ { if (n) line[++n] = ""; next }
  n { exit }
  END {
    while (n && line[n] == "") n--
    for (i = 1; i <= n && line[i] != ""; i++) {
      answer = line[i]; sub(/.* /, "", answer)
      printf "%s", substr(line[i], 1, length(line[i]) - length(answer)) > expected
      print answer > answers
    }
    if (i == 1 || i > n) exit 1
    for (; i <= n; i++) printf "%s\n", line[i] > expected
  }' "$readme" || fail "no sample session found in $readme"

status=0
(cd "$examples" && "$root/tree/usr/bin/chemins" <"$root/answers" >"$root/output") || status=$?
[ "$status" = 0 ] || fail "installed chemins ended with status $status"
cmp "$root/expected" "$root/output" || {
  diff <(od -c "$root/expected") <(od -c "$root/output") | head -n 20 >&2 || true
  fail "installed chemins does not print the README's session"
}
# The importer, when built, makes the same network from the installed
# routes.csv, whose accented names pad by bytes: the same session, with
# Orléans as the list writes it.
[ -f "$examples/routes.csv" ] || fail "routes.csv not installed"
if [ -x "$root/tree/usr/bin/chemins-importer" ]; then
  mkdir "$root/imported"
  (cd "$root/imported" && "$root/tree/usr/bin/chemins-importer" "$examples/routes.csv" --depart Paris \
    --arrivee Nantes >"$root/import.out") || fail "installed chemins-importer refused routes.csv"
  grep -qx "réponses : $(paste -sd, "$root/answers" | sed 's/,/, /g')" "$root/import.out" ||
    fail "chemins-importer does not give the session's answers: $(cat "$root/import.out")"
  (cd "$root/imported" && "$root/tree/usr/bin/chemins" <"$root/answers" >"$root/imported.out")
  sed 's/Orleans /Orléans/g' "$root/expected" | cmp - "$root/imported.out" ||
    fail "chemins on the imported routes.csv does not print the README's session"
fi
echo "check-package: $(basename "$deb") unpacks, runs and prints the README's session ($depends)"
