#!/usr/bin/env bash
# On a fresh Debian 12 machine, from the top of the work tree: installs what
# the tests need, then runs every test (tests/run-all.sh). CI runs it, as root
# and without standard input, through .ci/run.
#   CHEMINS_JOBS=8 bash scripts/test-all.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The build and the tests; clang-format for the formatting check, groff-base
# (groff and its man macros) for the man pages, dpkg-dev and file for the
# package's dependencies and its hardening flags, lintian for its check;
# Graphviz and pkg-config for the drawing tool (and the importer's Graphviz
# reader), libxml2 for the importer's GraphML and GEXF readers, igraph for
# its GML and Pajek readers, libutf8proc for its comparison of names in
# Unicode's normal form, graphviz-doc for Graphviz's sample graphs that the
# importer's tests import, python3 for reading the
# drawings in the tests, chromium for trying the dessiner's page in a browser,
# strace for injecting read errors; mingw-w64 (its -posix compilers) to
# cross-build the programs for Windows, wine to run them, zip for their
# archive.
packages="cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang-format groff-base dpkg-dev file lintian libgraphviz-dev libxml2-dev pkg-config python3 chromium strace
  libsimde-dev libutf8proc-dev libigraph-dev graphviz-doc g++-mingw-w64-x86-64-posix wine wine64 zip"
# shellcheck disable=SC2086 # one word per package
bash scripts/install-packages.sh $packages
bash tests/run-all.sh </dev/null
