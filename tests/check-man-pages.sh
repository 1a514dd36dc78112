#!/usr/bin/env bash
# Checks every man page of man/<language>/ as a reader meets it: groff formats
# it without a single warning; rendered at every width from 60 to 100 columns
# (80 is what `MANWIDTH=80 man` gives), no line starts with a punctuation mark
# (a colon, semicolon, question or exclamation mark, comma, closing quote or
# parenthesis, a lone full stop), which a breakable space before French
# punctuation would leave; its .TH and NAME lines have the one form all pages
# share, with the project's version; and each page has its counterpart in
# every other language.
#   bash tests/check-man-pages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(chemins VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "check-man-pages: no version in CMakeLists.txt" >&2; exit 1; }
failed=0
fail() { echo "check-man-pages: $*" >&2; failed=1; }

languages=$(find man -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
for page in man/*/*.[1-9]; do
  language=$(basename "$(dirname "$page")")
  file=$(basename "$page")
  name=${file%.*}
  section=${file##*.}
  case $language in
    fr) manual="Commandes de l'utilisateur" name_heading=NOM ;;
    en) manual="User Commands" name_heading=NAME ;;
    *) fail "$page: no heading known for the language $language"; continue ;;
  esac
  complaints=$(groff -man -ww -z "$page" 2>&1; groff -man -ww -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$complaints" ] || fail "$page: groff says: $complaints"

  escaped=${name//-/\\-}
  title=$(echo "$escaped" | tr '[:lower:]' '[:upper:]')
  th="^\\.TH ${title//\\/\\\\} $section [0-9]{4}-[0-9]{2}-[0-9]{2} \"chemins $version\" \"$manual\"\$"
  grep -Eq "$th" "$page" || fail "$page: its .TH line is not: .TH $title $section YYYY-MM-DD \"chemins $version\" \"$manual\""
  name_line=$(sed -n "/^\\.SH $name_heading\$/{n;p;q}" "$page")
  [[ $name_line == "$escaped \\- "?* ]] ||
    fail "$page: the line after .SH $name_heading is not \"$escaped \\- what it does\": $name_line"

  for width in $(seq 60 100); do
    starts=$(groff -man -Tutf8 -rLL="${width}n" -P-cbou "$page" 2>/dev/null |
      grep -nE '^[[:space:]]*([:;!?,)»]|\.($|[[:space:]]))' || true)
    [ -z "$starts" ] || fail "$page at $width columns, a line starts with a punctuation mark: $starts"
  done

  for other in $languages; do
    [ -f "man/$other/$file" ] || fail "$page has no counterpart man/$other/$file"
  done
  echo "$page"
done
exit "$failed"
