#!/usr/bin/env bash
# Checks a built .deb as a user would meet it: lintian finds nothing to say
# but the notes kept below; dpkg installs it into a scratch root, where it
# declares its libraries, ships the copyright, the changelog and, compressed,
# a man page in English and in French for each program (the English one being
# the page man finds without a locale); the installed chemins, run in the
# installed example folder with the answers of the README's sample session,
# prints, byte for byte, what that session shows, and so it does from the
# installed routes.csv through the installed importer; last, dpkg removes it
# and leaves nothing behind.
#   bash tests/check-package.sh build/package/chemins_<version>_<arch>.deb
#
# The notes (lintian's "I:" tags) kept, each for its reason; any other tag of
# any level fails the check:
# - hardening-no-fortify-functions: the programs are built with
#   -D_FORTIFY_SOURCE=2, but the sizes of their reads and copies are known only
#   at run time, where the compiler puts no checked call.
# - spelling-error-in-binary: lintian's English word list applied to the
#   programs' French messages ("dont", "ment", "invalide").
set -euo pipefail
deb=$(realpath "$1")
readme=$(realpath "$(dirname "$0")/../README.md")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }
kept_notes="hardening-no-fortify-functions spelling-error-in-binary"

command -v lintian >/dev/null || fail "lintian is not installed"
# lintian says so when run as root; that line is no finding.
lintian --pedantic --display-info --display-experimental --fail-on none "$deb" >"$root/lintian" 2>&1 ||
  { cat "$root/lintian" >&2; fail "lintian could not check $deb"; }
grep -v '^running with root privileges is not recommended!$' "$root/lintian" |
while read -r level package tag rest; do
  if [ "$level" = "I:" ] && [[ " $kept_notes " == *" $tag "* ]]; then continue; fi
  cat "$root/lintian" >&2
  fail "lintian: $level $package $tag $rest"
done

# A dpkg database of its own, so that nothing outside the scratch root is
# touched; the libraries the package depends on are the machine's.
tree=$root/tree
mkdir -p "$tree/var/lib/dpkg/info" "$tree/var/lib/dpkg/updates"
touch "$tree/var/lib/dpkg/status" "$tree/var/lib/dpkg/available"
dpkg --root="$tree" --force-depends --force-script-chrootless --install "$deb" >"$root/dpkg.log" 2>&1 ||
  { cat "$root/dpkg.log" >&2; fail "dpkg could not install $deb"; }
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
    fail "Depends lacks $library: $depends"
done
doc=$tree/usr/share/doc/chemins
[ -f "$doc/copyright" ] && [ -f "$doc/changelog.gz" ] || fail "no copyright or changelog.gz in $doc"
for program in "$tree"/usr/bin/*; do
  name=$(basename "$program")
  for folder in man1 fr/man1; do
    page=$tree/usr/share/man/$folder/$name.1.gz
    [ -f "$page" ] && gzip -t "$page" || fail "no compressed man page $folder/$name.1.gz"
  done
  if command -v man >/dev/null; then
    [ "$(LC_ALL=C man -M "$tree/usr/share/man" -w "$name")" = "$tree/usr/share/man/man1/$name.1.gz" ] ||
      fail "man does not find the English page of $name"
  fi
done
examples=$doc/examples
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
dpkg --root="$tree" --force-script-chrootless --purge chemins >"$root/dpkg.log" 2>&1 ||
  { cat "$root/dpkg.log" >&2; fail "dpkg could not remove chemins"; }
left=$(cd "$tree" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "removing the package leaves behind: $left"
echo "check-package: $(basename "$deb") passes lintian, installs, runs, prints the README's session and removes cleanly ($depends)"
