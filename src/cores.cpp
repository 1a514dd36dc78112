/*
 * Uses the affinity mask of the calling thread to decide how many threads to use and which core
 * each one stands on. For threads started together, the rank of the caller's core is read once,
 * before any thread is held, and index i then takes the core at that rank plus i. Each thread
 * restores its own earlier mask when its work returns, so the caller leaves as it came.
 */
#include "cores.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace chemins {

namespace {

constexpr unsigned long kMostThreadsAsked = 64;

}  // namespace

unsigned usableThreads(unsigned cap) {
  if (const char* asked = std::getenv("CHEMINS_THREADS"); asked != nullptr && *asked != '\0') {
    char* stop = nullptr;
    // The whole text must be a number: "4x" or "0" falls through to the affinity count, while
    // "200" gives 64. A figure set this way is not limited by `cap`.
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

HeldCore holdOwnCore(unsigned rank) {
  HeldCore held;
  CPU_ZERO(&held.allowed);
  if (sched_getaffinity(0, sizeof held.allowed, &held.allowed) != 0) {
    return held;
  }
  const auto cores = static_cast<unsigned>(CPU_COUNT(&held.allowed));
  unsigned seen = 0;
  for (int core = 0; core < CPU_SETSIZE && cores > 0; ++core) {
    // `seen` advances only on allowed cores, since the second test runs only when the first holds.
    // With cores 2, 5 and 7 allowed, rank 4 gives 4 % 3 = 1 and picks core 5.
    if (CPU_ISSET(core, &held.allowed) && seen++ == rank % cores) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(core, &one);
      held.held = sched_setaffinity(0, sizeof one, &one) == 0;
      break;
    }
  }
  return held;
}

void releaseCore(const HeldCore& held) {
  if (held.held) {
    sched_setaffinity(0, sizeof held.allowed, &held.allowed);
  }
}

namespace {

// The rank of the calling thread's core among those it may run on, 0 when
// it cannot be told.
unsigned currentRank() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int current = sched_getcpu();
  if (current < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return 0;
  }
  unsigned rank = 0;
  for (int core = 0; core < current && core < CPU_SETSIZE; ++core) {
    rank += CPU_ISSET(core, &allowed) ? 1 : 0;
  }
  return rank;
}

void runHeld(TogetherWork work, void* context, unsigned index, unsigned firstRank) {
  const HeldCore held = holdOwnCore(firstRank + index);
  work(context, index);
  releaseCore(held);
}

}  // namespace

void runTogether(unsigned threads, TogetherWork work, void* context) {
  if (threads <= 1) {
    work(context, 0);
    return;
  }
  const unsigned firstRank = currentRank();
  std::vector<std::thread> started;
  try {
    started.reserve(threads - 1);
    for (unsigned index = 1; index < threads; ++index) {
      started.emplace_back(runHeld, work, context, index, firstRank);
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  // A failed start falls through to here, so the caller still works and the threads already
  // started are joined; destroying an unjoined std::thread would end the program.
  runHeld(work, context, 0, firstRank);
  for (std::thread& thread : started) {
    thread.join();
  }
}

}  // namespace chemins
