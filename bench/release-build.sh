# Sourced by the timing scripts of bench/, from the top of the work tree:
# installs the measuring commands they lack from Debian's packages, then
# builds the programs optimised, without tests, in build/bench-release.
#   needs COMMAND:PACKAGE...   each COMMAND missing is installed from PACKAGE
#   release_build              configures and builds build/bench-release

needs() {
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  for tool in "$@"; do
    command -v "${tool%%:*}" >/dev/null || $sudo apt-get install -y -q "${tool##*:}" >/dev/null
  done
}

release_build() {
  cmake -S . -B build/bench-release -DCMAKE_BUILD_TYPE=Release -DCHEMINS_TESTS=OFF >/dev/null
  cmake --build build/bench-release -j "$(nproc)" >/dev/null
}
