#include "cores.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>

namespace chemins {

namespace {

constexpr unsigned long kMostThreadsAsked = 64;

}  // namespace

unsigned usableThreads(unsigned cap) {
  if (const char* asked = std::getenv("CHEMINS_THREADS"); asked != nullptr && *asked != '\0') {
    char* stop = nullptr;
    const unsigned long number = std::strtoul(asked, &stop, 10);
    if (*stop == '\0' && number >= 1) {
      return static_cast<unsigned>(std::min(number, kMostThreadsAsked));
    }
  }
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) {
    return 1;
  }
  return std::clamp(static_cast<unsigned>(CPU_COUNT(&cores)), 1u, std::max(cap, 1u));
}

}  // namespace chemins
