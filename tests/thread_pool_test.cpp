#include "thread_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace chemins {
namespace {

// Each part adds one to its own slot: a part run twice or not at all, or a
// hand-over that returns before its last part is done, leaves a slot off the
// number of tasks run.
struct Tally {
  std::vector<unsigned> runs = std::vector<unsigned>(kMostPoolThreads, 0);
  unsigned partsSeen = 0;
};

void countPart(void* context, unsigned part, unsigned parts) {
  auto& tally = *static_cast<Tally*>(context);
  ++tally.runs[part];
  if (part == 0) tally.partsSeen = parts;
}

TEST(ThreadPool, EveryPartOfEveryTaskRunsOnceBeforeTheHandOverReturns) {
  for (const unsigned threads : {1u, 2u, 5u, kMostPoolThreads + 3}) {
    ThreadPool pool;
    const PoolStopper stopper{pool};
    startPool(pool, threads);
    const unsigned expectedParts = threads < kMostPoolThreads ? threads : kMostPoolThreads;
    ASSERT_EQ(pool.parts, expectedParts) << threads;
    Tally tally;
    for (unsigned task = 1; task <= 2000; ++task) {
      runParts(pool, countPart, &tally);
      for (unsigned part = 0; part < pool.parts; ++part) {
        ASSERT_EQ(tally.runs[part], task) << threads << " threads, part " << part;
      }
      ASSERT_EQ(tally.partsSeen, pool.parts);
    }
    EXPECT_EQ(tally.runs[pool.parts % kMostPoolThreads], pool.parts == kMostPoolThreads ? 2000u : 0u);
  }
}

// A pool stopped and started again must not run, on its new threads, a task
// handed over before.
TEST(ThreadPool, AStoppedPoolStartsAgain) {
  ThreadPool pool;
  const PoolStopper stopper{pool};
  Tally tally;
  for (unsigned round = 1; round <= 3; ++round) {
    startPool(pool, 4);
    ASSERT_EQ(pool.parts, 4u);
    runParts(pool, countPart, &tally);
    stopPool(pool);
    EXPECT_EQ(pool.parts, 1u);
    for (unsigned part = 0; part < 4; ++part) EXPECT_EQ(tally.runs[part], round) << part;
  }
}

}  // namespace
}  // namespace chemins
