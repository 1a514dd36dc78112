#include "cores.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace chemins {

namespace {

constexpr unsigned long kMostThreadsAsked = 64;

// The count CHEMINS_THREADS asks for: digits alone, from 1 on, a count beyond
// kMostThreadsAsked taken as that many; 0 for anything else (a sign, a blank,
// 0, letters), which leaves the count to the cores. strtoul alone would take
// "-1" for the largest number.
unsigned long askedThreads(const char* asked) {
  if (asked == nullptr || *asked < '0' || *asked > '9') {
    return 0;
  }
  char* stop = nullptr;
  const unsigned long number = std::strtoul(asked, &stop, 10);
  return *stop == '\0' ? std::min(number, kMostThreadsAsked) : 0;
}

}  // namespace

unsigned usableThreads(unsigned cap) {
  if (const unsigned long asked = askedThreads(std::getenv("CHEMINS_THREADS")); asked != 0) {
    return static_cast<unsigned>(asked);
  }
  platform::Cores cores;
  if (!platform::allowedCores(cores)) {
    return 1;
  }
  return std::clamp(platform::coreCount(cores), 1u, std::max(cap, 1u));
}

HeldCore holdOwnCore(unsigned rank) {
  HeldCore held;
  if (!platform::allowedCores(held.allowed)) {
    return held;
  }
  const unsigned cores = platform::coreCount(held.allowed);
  unsigned seen = 0;
  for (unsigned core = 0; core < platform::kMostCores && cores > 0; ++core) {
    if (platform::hasCore(held.allowed, core) && seen++ == rank % cores) {
      platform::Cores one;
      one.words[core / 64] = std::uint64_t{1} << (core % 64);
      held.held = platform::runOn(one);
      break;
    }
  }
  return held;
}

void releaseCore(const HeldCore& held) {
  if (held.held) {
    platform::runOn(held.allowed);
  }
}

namespace {

// The rank of the calling thread's core among those it may run on, 0 when
// it cannot be told.
unsigned currentRank() {
  platform::Cores allowed;
  const int current = platform::currentCore();
  if (current < 0 || !platform::allowedCores(allowed)) {
    return 0;
  }
  unsigned rank = 0;
  for (unsigned core = 0; core < static_cast<unsigned>(current) && core < platform::kMostCores; ++core) {
    rank += platform::hasCore(allowed, core) ? 1 : 0;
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
