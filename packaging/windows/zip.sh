#!/usr/bin/env bash
# Makes the archive for Windows users from the windows preset's build:
# the .exe files, LISEZMOI.txt and the licence with CR LF line ends (as
# Notepad shows them), and the example folder; then lists it.
#   bash packaging/windows/zip.sh [build/windows]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/windows}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=chemins-$version-windows-x86_64
stage=$build/zip/$name
rm -rf "$build/zip" && mkdir -p "$stage/exemple"
for program in chemins chemins-verifier chemins-importer; do
  cp "$build/$program.exe" "$stage/"
done
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf packaging/windows/LISEZMOI.txt "$stage/LISEZMOI.txt"
crlf LICENSE "$stage/LICENCE.txt"
cp examples/matrice.txt examples/texte.txt examples/routes.csv "$stage/exemple/"
rm -f "$build/$name.zip"
(cd "$build/zip" && zip -q -X -r "../$name.zip" "$name")
unzip -l "$build/$name.zip"
