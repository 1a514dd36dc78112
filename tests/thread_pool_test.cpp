#include "thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cores.h"
#include "platform/platform.h"
#include "support.h"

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

// Which thread ran each part. The thread handing over holds its own part
// until a worker has run another one (two seconds at most), so that a pool
// whose workers never run anything shows: the caller alone would run them all.
struct Runners {
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<unsigned> byWorkers{0};
  unsigned before = 0;  // byWorkers when the task was handed over
  std::vector<unsigned> runs = std::vector<unsigned>(kMostPoolThreads, 0);
};

void notePart(void* context, unsigned part, unsigned) {
  auto& runners = *static_cast<Runners*>(context);
  ++runners.runs[part];
  if (std::this_thread::get_id() != runners.caller) {
    runners.byWorkers.fetch_add(1);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (part == 0 && runners.byWorkers.load() == runners.before &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

// A pool stopped and started again must not run, on its new threads, a task
// handed over before, and its new workers do run parts.
TEST(ThreadPool, AStoppedPoolStartsAgain) {
  ThreadPool pool;
  const PoolStopper stopper{pool};
  Runners runners;
  for (unsigned round = 1; round <= 3; ++round) {
    startPool(pool, 4);
    ASSERT_EQ(pool.parts, 4u);
    runners.before = runners.byWorkers.load();
    runParts(pool, notePart, &runners);
    EXPECT_GT(runners.byWorkers.load(), runners.before) << "round " << round << ": no worker ran a part";
    stopPool(pool);
    EXPECT_EQ(pool.parts, 1u);
    for (unsigned part = 0; part < 4; ++part) EXPECT_EQ(runners.runs[part], round) << part;
  }
}

// Parts that take longer than the workers spin, with pauses between tasks
// longer than that too: every hand-over then waits asleep for the workers, and
// every worker sleeps between tasks, so a wake-up lost on either side hangs
// the pool. It runs under a deadline (in a child process where there is
// one); a hang fails.
void sleepingPart(void* context, unsigned part, unsigned) {
  if (part % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ++static_cast<Tally*>(context)->runs[part];
}

bool sleepingTasksFinish() {
  ThreadPool pool;
  const PoolStopper stopper{pool};
  startPool(pool, 4);
  Tally tally;
  for (unsigned task = 1; task <= 100; ++task) {
    runParts(pool, sleepingPart, &tally);
    for (unsigned part = 0; part < pool.parts; ++part) {
      if (tally.runs[part] != task) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pool.parts == 4;
}

TEST(ThreadPool, PartsLongerThanTheSpinNeverHangThePool) {
  const std::optional<bool> finished = test::answerWithin(30, sleepingTasksFinish);
  ASSERT_TRUE(finished.has_value()) << "the pool hung";
  EXPECT_TRUE(*finished) << "a part was run twice or not at all";
}

// CHEMINS_THREADS by one rule: digits alone from 1 on set the count, up to
// 64; anything else leaves it to the cores, as no setting does. "-1" once
// read as the largest number, 64 threads.
TEST(UsableThreads, OneRuleForEveryValueOfTheSetting) {
  test::setVariable("CHEMINS_THREADS", nullptr);
  const unsigned cores = usableThreads(8);
  struct Case {
    const char* value;
    unsigned expected;  // 0: as the cores say
  };
  const std::vector<Case> cases = {
      {"1", 1},  {"4", 4},  {"64", 64}, {"65", 64},  {"99999999999999999999999", 64},
      {"0", 0},  {"-1", 0}, {"-4", 0},  {"+4", 0},   {" 4", 0},
      {"4 ", 0}, {"4x", 0}, {"", 0},    {"deux", 0},
  };
  for (const Case& c : cases) {
    test::setVariable("CHEMINS_THREADS", c.value);
    EXPECT_EQ(usableThreads(8), c.expected == 0 ? cores : c.expected)
        << "CHEMINS_THREADS=\"" << c.value << "\"";
  }
  test::setVariable("CHEMINS_THREADS", nullptr);
}

// Work shared by runTogether: items taken from a shared count, each marked by
// the index of the thread that took it, and the cores each thread was held on.
struct Shared {
  std::atomic<unsigned> next{0};
  std::vector<std::atomic<int>> takenBy = std::vector<std::atomic<int>>(1000);
  std::vector<int> heldOn = std::vector<int>(16, -1);
};

void takeItems(void* context, unsigned index) {
  auto& shared = *static_cast<Shared*>(context);
  platform::Cores mine;
  if (platform::allowedCores(mine) && platform::coreCount(mine) == 1) {
    for (unsigned core = 0; core < platform::kMostCores; ++core) {
      if (platform::hasCore(mine, core)) shared.heldOn[index] = static_cast<int>(core);
    }
  }
  for (unsigned item = shared.next++; item < shared.takenBy.size(); item = shared.next++) {
    shared.takenBy[item].fetch_add(static_cast<int>(index) + 1);
  }
}

// Every item is taken once whatever the count of threads, each thread is held
// on a core of its own while there are cores enough, and the calling thread
// gets back every core it was allowed: held on one, the rest of a run would
// share that core.
TEST(RunTogether, TakesEveryItemOnceAndGivesTheCallerItsCoresBack) {
  platform::Cores before;
  ASSERT_TRUE(platform::allowedCores(before));
  const unsigned cores = platform::coreCount(before);
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    Shared shared;
    runTogether(threads, takeItems, &shared);
    for (std::size_t item = 0; item < shared.takenBy.size(); ++item) {
      const int by = shared.takenBy[item].load();
      EXPECT_TRUE(by >= 1 && by <= static_cast<int>(threads)) << item << " taken by " << by;
    }
    if (threads > 1 && threads <= cores) {
      std::vector<int> held(shared.heldOn.begin(), shared.heldOn.begin() + threads);
      std::sort(held.begin(), held.end());
      EXPECT_EQ(std::adjacent_find(held.begin(), held.end()), held.end()) << threads << " threads";
      EXPECT_NE(held.front(), -1) << threads << " threads";
    }
    platform::Cores after;
    ASSERT_TRUE(platform::allowedCores(after));
    EXPECT_TRUE(std::equal(std::begin(before.words), std::end(before.words), std::begin(after.words)))
        << threads << " threads";
  }
}

}  // namespace
}  // namespace chemins
