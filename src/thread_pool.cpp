#include "thread_pool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>

#include "platform/platform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace chemins {

namespace {

// How long a thread spins for a change before it sleeps: some ten times what
// a layer of a large search spends on its own between two shared parts.
constexpr std::chrono::microseconds kSpinTime{200};

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// The value of `watched` once it is no longer `old`: spun for a while, then
// slept for. A sleeper counts itself before it looks again, and the sleep
// (platform::sleepWhile) looks once more before sleeping, so a change made by a thread
// that found no sleeper is always seen.
std::uint32_t awaitChange(ThreadPool& pool, const std::atomic<std::uint32_t>& watched, std::uint32_t old) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (unsigned spins = 1;; ++spins) {
    if (const std::uint32_t now = watched.load(std::memory_order_acquire); now != old) {
      return now;
    }
    relax();
    if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) {
      break;
    }
  }
  pool.sleepers.fetch_add(1);
  std::uint32_t now = watched.load();
  for (; now == old; now = watched.load()) {
    platform::sleepWhile(watched, old);
  }
  pool.sleepers.fetch_sub(1);
  return now;
}

void wake(ThreadPool& pool, std::atomic<std::uint32_t>& changed) {
  if (pool.sleepers.load() != 0) {
    platform::wakeAll(changed);
  }
}

// Takes part `part` for task `task` unless a thread has taken it already.
// Counts go on increasing (modulo 2^32), so a thread still looking at an
// older task never takes a part of a later one.
bool take(ThreadPool& pool, unsigned part, std::uint32_t task) {
  std::uint32_t last = pool.taken[part].load();
  while (static_cast<std::int32_t>(last - task) < 0) {
    if (pool.taken[part].compare_exchange_weak(last, task)) {
      return true;
    }
  }
  return false;
}

// Runs the parts of task `task` still free, from `own` on. A part taken means
// the task is still the latest: the one handing over waits for it to finish.
void runFreeParts(ThreadPool& pool, std::uint32_t task, unsigned own) {
  for (unsigned k = 0; k < pool.parts; ++k) {
    const unsigned part = (own + k) % pool.parts;
    if (take(pool, part, task)) {
      pool.task(pool.context, part, pool.parts);
      if (pool.finished.fetch_add(1) + 1 == pool.parts) {
        wake(pool, pool.finished);
      }
    }
  }
}

void work(ThreadPool& pool, unsigned part, std::uint32_t seen) {
  for (;;) {
    seen = awaitChange(pool, pool.handedOver, seen);
    if (pool.stopping.load(std::memory_order_acquire)) {
      return;
    }
    runFreeParts(pool, seen, part);
  }
}

}  // namespace

void startPool(ThreadPool& pool, unsigned threads) {
  const unsigned wanted = std::min(threads, kMostPoolThreads);
  for (unsigned part = pool.parts; part < wanted; ++part) {
    try {
      pool.workers[part - 1] = std::thread(work, std::ref(pool), part, pool.handedOver.load());
    } catch (const std::exception&) {
      return;
    }
    pool.parts = part + 1;
  }
}

void runParts(ThreadPool& pool, PoolTask task, void* context) {
  if (pool.parts == 1) {
    task(context, 0, 1);
    return;
  }
  pool.task = task;
  pool.context = context;
  pool.finished.store(0);
  const std::uint32_t latest = pool.handedOver.fetch_add(1) + 1;
  wake(pool, pool.handedOver);
  runFreeParts(pool, latest, 0);
  for (std::uint32_t done = pool.finished.load(); done != pool.parts;
       done = awaitChange(pool, pool.finished, done)) {
  }
}

void stopPool(ThreadPool& pool) {
  if (pool.parts == 1) {
    return;
  }
  pool.stopping.store(true, std::memory_order_release);
  pool.handedOver.fetch_add(1);
  platform::wakeAll(pool.handedOver);
  for (unsigned part = 1; part < pool.parts; ++part) {
    pool.workers[part - 1].join();
  }
  pool.parts = 1;
  pool.stopping.store(false);
}

}  // namespace chemins
