// How many threads a run may use: one figure for the reader, the check and
// the search; and the threads started together for a read or a check.
//
// CHEMINS_THREADS, when it holds digits alone making a number from 1 on,
// sets it (1 runs everything on the program's one thread), a number above 64
// taken as 64; anything else (0, a sign, a blank, a word) is ignored, and the
// count is the number of cores this process may run on (its affinity, so
// that `taskset` is obeyed), at most `cap`: what the stage was measured to
// gain from.
//
// Threads started together for one piece of work are each held on a core of
// their own while it lasts. Left to the system, the two threads of a read on
// two cores (taskset -c 0,1) were measured sharing one core for most of the
// read, each waiting on the other as long as it ran, so the read took as
// long as one thread's; held apart, half as long. Eight threads on more
// cores gained a quarter too.
#pragma once

#include "platform/platform.h"

namespace chemins {

unsigned usableThreads(unsigned cap);

// The cores a thread was allowed before it was held on one.
struct HeldCore {
  platform::Cores allowed;
  bool held = false;
};

// Holds the calling thread on the `rank`-th (counting round) of the cores it
// may run on; nothing changes when the system refuses.
HeldCore holdOwnCore(unsigned rank);

// Gives the thread back the cores it was allowed before.
void releaseCore(const HeldCore& held);

// Runs work(context, index) for the indices 0 to threads - 1 at once, index 0
// on the calling thread, each on a core of its own from the one the calling
// thread stands on (so that runs started side by side do not all crowd the
// first cores), and returns when all have returned. A thread that cannot be started (no memory for its stack,
// a limit on threads) runs nothing: `work` takes its share from what is left (a shared count), never from its
// index alone, so that the work is done whole by the threads that exist.
using TogetherWork = void (*)(void* context, unsigned index);
void runTogether(unsigned threads, TogetherWork work, void* context);

}  // namespace chemins
