#!/usr/bin/env bash
# Installs with apt-get those of the Debian packages named as arguments that
# the machine lacks, as root or through sudo, whichever this account has;
# the package lists are updated first, since a fresh machine has none. Reads
# nothing from standard input, so that a script fed with answers can call it.
#   bash scripts/install-packages.sh cmake make g++
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ "${#missing[@]}" -gt 0 ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-packages: installing ${missing[*]} needs root: run this as root, or install sudo" >&2
  exit 1
fi
echo "install-packages: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "${missing[@]}" </dev/null
