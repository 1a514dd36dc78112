#!/usr/bin/env bash
# chemins-generate makes the folder it writes into, parents included, and
# fails with a message when a file stands where the folder should be.
set -u
generate=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "check-generate: $*"; status=1; }

answers=$("$generate" path 4 "$scratch/new/folder") || fail "path 4 into a new folder: status $?"
[ "$answers" = "$(printf '4\n1\n11')" ] || fail "answers: $answers"
[ "$(head -n 1 "$scratch/new/folder/matrice.txt")" = "0 1 0 0" ] || fail "matrice.txt not written"
[ -s "$scratch/new/folder/texte.txt" ] || fail "texte.txt not written"

touch "$scratch/file"
if "$generate" path 4 "$scratch/file/sub" >/dev/null 2>"$scratch/err"; then
  fail "a file in the way gave status 0"
fi
grep -q "cannot create the folder $scratch/file/sub" "$scratch/err" || fail "no message: $(cat "$scratch/err")"
exit $status
