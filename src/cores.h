// How many threads a run may use: one figure for the reader and the search.
//
// CHEMINS_THREADS, when it holds a number from 1 on, sets it (1 runs
// everything on the program's one thread), up to 64; otherwise it is the
// number of cores this process may run on (its affinity, so that `taskset` is
// obeyed), at most `cap`: what the stage was measured to gain from.
#pragma once

namespace chemins {

unsigned usableThreads(unsigned cap);

}  // namespace chemins
