# Sourced by the timing scripts of bench/, from the top of the work tree:
#   release_build COMMAND:PACKAGE...
# installs each measuring COMMAND the machine lacks from Debian's PACKAGE,
# then builds the programs optimised, without tests, in build/bench-release,
# whose path it leaves in $built.

release_build() {
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  for tool in "$@"; do
    command -v "${tool%%:*}" >/dev/null || $sudo apt-get install -y -q "${tool##*:}" >/dev/null
  done
  built=$PWD/build/bench-release
  cmake -S . -B "$built" -DCMAKE_BUILD_TYPE=Release -DCHEMINS_TESTS=OFF >/dev/null
  cmake --build "$built" -j "$(nproc)" >/dev/null
}
