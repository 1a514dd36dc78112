// The built chemins-verifier under limits of its address space, from the
// smallest that lets the loader start it to one with room to spare. Every
// run must end with the unlimited run's report and status, or with status 2
// and "non vérifiable : pas assez de mémoire" on standard error and nothing on
// standard output, or, when the program's own storage could not be had, with
// the verdict that says so: never an abort, never part of a report.
//
// The limits follow the tool instead of fixed figures: the loader's minimum
// and the smallest limit under which the report is whole are found by
// halving; between them the limits are spread evenly, then closely over the
// last MiB below the second.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "families.h"
#include "support.h"

namespace chemins {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kPlenty = 4096 * kMiB;

const std::string kShort = "chemins-verifier : non vérifiable : pas assez de mémoire\n";
const std::string kStorageShort = "matrice.txt : non vérifiable, pas assez de mémoire pour";

enum class Outcome { NotStarted, Whole, NoMemory, Wrong };

Outcome judge(const test::CommandResult& run, const test::CommandResult& whole) {
  if (run.hung) return Outcome::Wrong;
  // The loader's own status when it cannot map the libraries or the first
  // thread's data; the verifier never ends so itself.
  if (run.exitStatus == 127 && run.out.empty()) return Outcome::NotStarted;
  if (run.exitStatus == whole.exitStatus && run.out == whole.out && run.err == whole.err)
    return Outcome::Whole;
  if (run.exitStatus == 2 && run.out.empty() && run.err == kShort) return Outcome::NoMemory;
  if (run.exitStatus == 1 && run.out.find(kStorageShort) != std::string::npos) return Outcome::NoMemory;
  return Outcome::Wrong;
}

struct Sweep {
  const test::ScratchDir& dir;
  test::CommandResult whole;
  std::string failures;
  std::set<Outcome> seen;

  Outcome at(std::uint64_t limit) {
    const test::CommandResult run =
        test::runCommandIn(dir.path, CHEMINS_VERIFIER, {}, {.addressSpaceBytes = limit}, 60);
    const Outcome outcome = judge(run, whole);
    if (outcome == Outcome::Wrong) {
      std::ostringstream text;
      text << limit / kKiB << " KiB: status " << run.exitStatus << ", " << run.out.size()
           << " bytes out, error stream: " << run.err.substr(0, run.err.find('\n')) << "\n";
      failures += text.str();
    }
    seen.insert(outcome);
    return outcome;
  }

  // The smallest limit, to 64 KiB, at which `reached` holds, given that it
  // holds at `high` and not at `low`.
  template <class Reached>
  std::uint64_t smallest(std::uint64_t low, std::uint64_t high, Reached reached) {
    while (high - low > 64 * kKiB) {
      const std::uint64_t middle = low + (high - low) / 2;
      (reached(at(middle)) ? high : low) = middle;
    }
    return high;
  }
};

void sweep(const test::ScratchDir& dir) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
  Sweep sweep{dir, test::runCommandIn(dir.path, CHEMINS_VERIFIER, {}), {}, {}};
  ASSERT_NE(sweep.whole.exitStatus, 2) << sweep.whole.err;
  ASSERT_EQ(sweep.at(kPlenty), Outcome::Whole) << sweep.failures;
  const std::uint64_t started =
      sweep.smallest(0, kPlenty, [](Outcome outcome) { return outcome != Outcome::NotStarted; });
  const std::uint64_t enough =
      sweep.smallest(started, kPlenty, [](Outcome outcome) { return outcome == Outcome::Whole; });
  std::set<std::uint64_t> limits = {started, enough, enough + kMiB};
  for (std::uint64_t step = 0; step < 48; ++step) limits.insert(started + (enough - started) * step / 48);
  for (std::uint64_t below = 64 * kKiB; below <= kMiB && enough - below > started; below += 64 * kKiB) {
    limits.insert(enough - below);
  }
  for (const std::uint64_t limit : limits) sweep.at(limit);
  EXPECT_TRUE(sweep.failures.empty()) << "the verifier starts from " << started / kKiB
                                      << " KiB; its report is whole from " << enough / kKiB << " KiB on; "
                                      << "runs that aborted or said something else, by limit:\n"
                                      << sweep.failures;
  EXPECT_TRUE(sweep.seen.count(Outcome::NoMemory)) << "no limit gave the memory message";
}

void writeGraph(const test::ScratchDir& dir, const bench::Graph& graph, bool names) {
  std::FILE* file = std::fopen((dir.path + "/matrice.txt").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  bench::writeMatrix(file, graph, {});
  std::fclose(file);
  if (names) {
    file = std::fopen((dir.path + "/texte.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    bench::writeNames(file, graph.size);
    std::fclose(file);
  }
}

TEST(VerifierShortMemory, AUsableSparseMatrixWithNames) {
  test::ScratchDir dir;
  writeGraph(dir, bench::makeFamily("sparse", 3000, 5), true);
  sweep(dir);
}

// Eight threads read the parts of the matrix at once, each growing its
// lists of cells, and run short together: still one message.
TEST(VerifierShortMemory, AUsableSparseMatrixWithNamesReadByEightThreads) {
  const test::ChildThreads threads(8);
  test::ScratchDir dir;
  writeGraph(dir, bench::makeFamily("sparse", 3000, 6), true);
  sweep(dir);
}

// Every entry below the diagonal is 1 and every one above it 0: each waits
// for a mirror that never matches, the most the located pass can be asked to
// keep.
TEST(VerifierShortMemory, ALowerTriangleOfOnes) {
  constexpr std::size_t kPoints = 1500;
  std::string text;
  for (std::size_t line = 0; line < kPoints; ++line) {
    for (std::size_t point = 0; point < kPoints; ++point) {
      text += point > line ? '1' : '0';
      text += point + 1 < kPoints ? ' ' : '\n';
    }
  }
  test::ScratchDir dir;
  dir.write("matrice.txt", text);
  sweep(dir);
}

}  // namespace
}  // namespace chemins
