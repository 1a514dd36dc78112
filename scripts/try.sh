#!/usr/bin/env bash
# On a fresh Debian 12 machine, from the top of the work tree: installs what
# the programs need (the compiler, CMake, Graphviz's libraries for the drawing
# tool and the importer, libxml2 for the importer), builds them with the
# release preset in build/release, then starts chemins on the example network
# of examples/, where the answers 8, 1 and 7 replay the README's session. The
# verifier, the dessiner and the importer are built beside it.
#   bash scripts/try.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh cmake make g++ pkg-config libgraphviz-dev libxml2-dev libutf8proc-dev libigraph-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "${CHEMINS_JOBS:-$(nproc)}" >/dev/null
cd examples
exec ../build/release/chemins
