// A few threads made once, before the work that needs them, that run one task
// at a time in parts, as many as the pool has threads (the one that hands the
// task over among them): each thread first takes its own part, the same from
// task to task so that the data of a part stays in its core's cache, then
// any part still free, so that a thread the system keeps waiting holds no part
// up. The hand-over returns when every part is done.
//
// Handing a task over allocates nothing: it is a plain function over a
// context. Between tasks a worker spins for a short while, since the layers of
// a search follow one another within microseconds, then sleeps on the count of
// tasks handed over; the one handing over wakes sleepers only when there are
// some, so that a task costs no system call while the workers are spinning.
//
// A thread that cannot be created (no memory for its stack, a limit on
// threads) leaves its part to those that exist: the pool then has fewer parts,
// one at least, and a task is still run whole. stopPool joins the workers;
// a pool must be stopped before it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace chemins {

constexpr unsigned kMostPoolThreads = 64;

// `part` runs from 0 to parts - 1; together the parts do the whole task.
using PoolTask = void (*)(void* context, unsigned part, unsigned parts);

struct ThreadPool {
  std::thread workers[kMostPoolThreads - 1];
  unsigned parts = 1;                        // the workers started, and the thread that hands tasks over
  std::atomic<std::uint32_t> handedOver{0};  // the tasks handed over so far
  std::atomic<std::uint32_t> finished{0};    // the parts of the latest task done
  // The latest task for which each part was taken; a part is free for task t
  // while it holds an earlier one.
  std::atomic<std::uint32_t> taken[kMostPoolThreads] = {};
  std::atomic<std::uint32_t> sleepers{0};
  std::atomic<bool> stopping{false};
  PoolTask task = nullptr;
  void* context = nullptr;
};

// Starts up to `threads` - 1 workers (at most kMostPoolThreads - 1).
void startPool(ThreadPool& pool, unsigned threads);

// Runs every part of `task`, part 0 on the calling thread.
void runParts(ThreadPool& pool, PoolTask task, void* context);

void stopPool(ThreadPool& pool);

// Stops the pool when it goes out of scope, whatever way.
struct PoolStopper {
  ThreadPool& pool;
  ~PoolStopper() { stopPool(pool); }
};

}  // namespace chemins
