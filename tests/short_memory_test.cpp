// The built program under limits of its address space (setrlimit in the child
// before it starts the program), from one that leaves it nothing beyond what
// it holds at its first prompt to one with room to spare. Every run must end
// with status 0 and print either exactly what an unlimited run prints, or the
// dialogue as far as it got and "Memoire insuffisante, impossible", with no
// layer line: never an abort, never part of the layers.
//
// The limits follow the program instead of fixed figures, so that they stay
// meaningful whatever the storage costs: from the least under which the
// loader can start it (found by halving) every 4 KiB up to the address space
// it holds at its first prompt; from there up to the smallest limit under
// which its run is whole (found by halving), evenly, then closely over the
// last MiB below that limit, where the last allocations of a run fall, then
// well above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "families.h"
#include "support.h"

namespace chemins {
namespace {

const std::string kSize(test::kSizePrompt);
const std::string kNames(test::kNamesPrompt);
const std::string kWidth(test::kWidthPrompt);
const std::string kNoMemory(test::kNoMemoryMessage);

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kPlenty = 4096 * kMiB;

struct Subject {
  std::string family;
  std::int32_t points;
  bool named;  // names of 999 characters, whose loading is an allocation of its own
  bench::Layout layout = {};
  unsigned threads = 0;  // CHEMINS_THREADS for the runs, 0 to leave it as it is
};

struct Prepared {
  test::ScratchDir dir;
  std::string input;
  std::string dialogue;  // everything before the first layer line
};

void writeInto(const std::string& path, const bench::Graph& graph, bool names, const bench::Layout& layout) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (names) {
    const std::string record = std::string(999, 'L') + "\r\n";
    for (std::int32_t point = 0; point < graph.size; ++point) std::fputs(record.c_str(), file);
  } else {
    bench::writeMatrix(file, graph, layout);
  }
  std::fclose(file);
}

void prepare(Prepared& run, const Subject& subject) {
  const bench::Graph graph = bench::makeFamily(subject.family, subject.points, 7);
  writeInto(run.dir.path + "/matrice.txt", graph, false, subject.layout);
  const std::string size = std::to_string(graph.size) + "\n";
  run.input = size + (subject.named ? "1\n998\n" : "0\n");
  run.dialogue = kSize + kNames + (subject.named ? kWidth : "") + "\n";
  if (subject.named) writeInto(run.dir.path + "/texte.txt", graph, true, {});
}

enum class Outcome { NotStarted, Whole, NoMemory, Wrong };

Outcome judge(const test::ProgramResult& run, const std::string& whole, const std::string& dialogue) {
  // The loader's own status when it cannot map the libraries or the first
  // thread's data; the program never ends so itself.
  if (!run.hung && run.exitStatus == 127 && run.output.empty()) return Outcome::NotStarted;
  // The message goes where the layers would have gone: nothing, not even an
  // abort's last words, may reach standard error.
  if (run.hung || run.exitStatus != 0 || !run.errors.empty()) return Outcome::Wrong;
  if (run.output == whole) return Outcome::Whole;
  const std::size_t printed = run.output.size() - std::min(run.output.size(), kNoMemory.size());
  const bool endsWithMessage = run.output.compare(printed, std::string::npos, kNoMemory) == 0;
  const bool onlyDialogue =
      printed <= dialogue.size() && dialogue.compare(0, printed, run.output, 0, printed) == 0;
  return endsWithMessage && onlyDialogue ? Outcome::NoMemory : Outcome::Wrong;
}

// One line per wrong run: the limit, how the run ended, and the first line
// of what it said on standard error.
std::string describe(std::uint64_t limit, const test::ProgramResult& run) {
  std::ostringstream text;
  text << limit / kKiB << " KiB: status " << run.exitStatus << ", signal " << run.signal << ", "
       << run.output.size() << " bytes out, error stream: " << run.errors.substr(0, run.errors.find('\n'))
       << "\n";
  return text.str();
}

struct Sweep {
  Prepared& run;
  std::string whole;
  std::string failures;
  std::set<Outcome> seen;

  Outcome at(std::uint64_t limit) {
    const test::ProgramResult result =
        test::runProgramIn(run.dir.path, run.input, {.addressSpaceBytes = limit}, 60);
    const Outcome outcome = judge(result, whole, run.dialogue);
    if (outcome == Outcome::Wrong) failures += describe(limit, result);
    seen.insert(outcome);
    return outcome;
  }
};

// The address space the program holds at its first prompt, and its whole
// output, from one unlimited run.
std::uint64_t startAndWhole(Prepared& run, std::string& whole) {
  test::RunningProgram program = test::startProgramIn(run.dir.path);
  test::readUntil(program, kSize, 10000);
  const std::uint64_t start = test::peakAddressSpaceKilobytes(program.pid) * kKiB;
  const test::ProgramResult rest = test::finishProgram(program, run.input, 60);
  whole = kSize + rest.output;
  EXPECT_EQ(rest.exitStatus, 0);
  return start;
}

// The smallest limit, to `step`, at which `reached` holds, given that it
// holds at `high` and not at `low`.
template <class Reached>
std::uint64_t smallest(Sweep& sweep, std::uint64_t low, std::uint64_t high, std::uint64_t step,
                       Reached reached) {
  while (high - low > step) {
    const std::uint64_t middle = low + (high - low) / 2;
    (reached(sweep.at(middle)) ? high : low) = middle;
  }
  return high;
}

void sweepAddressSpace(const Subject& subject) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
  const test::ChildThreads threads(subject.threads);
  Prepared run;
  prepare(run, subject);
  Sweep sweep{run, {}, {}, {}};
  const std::uint64_t start = startAndWhole(run, sweep.whole);
  ASSERT_GT(start, 0u);
  ASSERT_GT(sweep.whole.size(), run.dialogue.size()) << "the unlimited run prints no layer";
  ASSERT_EQ(sweep.at(kPlenty), Outcome::Whole) << sweep.failures;
  ASSERT_NE(sweep.at(start), Outcome::Whole) << "nothing beyond the start should be enough";
  const std::uint64_t enough =
      smallest(sweep, start, kPlenty, 64 * kKiB, [](Outcome outcome) { return outcome == Outcome::Whole; });
  // Below its first prompt the program is still starting: from the least the
  // loader can start it in, every 4 KiB, where its first buffers are had.
  const std::uint64_t started =
      smallest(sweep, 0, start, 4 * kKiB, [](Outcome outcome) { return outcome != Outcome::NotStarted; });
  std::set<std::uint64_t> limits = {enough, enough + kMiB, 2 * enough};
  for (std::uint64_t limit = started; limit < start; limit += 4 * kKiB) limits.insert(limit);
  for (std::uint64_t step = 0; step < 64; ++step) limits.insert(start + (enough - start) * step / 64);
  for (std::uint64_t below = 32 * kKiB; below <= kMiB && enough - below > start; below += 32 * kKiB) {
    limits.insert(enough - below);
  }
  for (const std::uint64_t limit : limits) sweep.at(limit);
  EXPECT_TRUE(sweep.failures.empty())
      << "the loader starts it from " << started / kKiB << " KiB; at its first prompt the program holds "
      << start / kKiB << " KiB; its run is whole from " << enough / kKiB << " KiB on; "
      << "runs that aborted or printed a wrong text, by limit:\n"
      << sweep.failures;
  EXPECT_TRUE(sweep.seen.count(Outcome::NoMemory)) << "no limit gave the memory message";
}

TEST(ShortMemory, AddressSpaceLimitsOnADenseMatrix) { sweepAddressSpace({"dense", 4000, false}); }

TEST(ShortMemory, AddressSpaceLimitsOnASparseMatrix) { sweepAddressSpace({"sparse", 4000, false}); }

// Eight threads read the parts of a file of 32 MB at once and run short
// together; the one who says so speaks for all.
TEST(ShortMemory, AddressSpaceLimitsOnADenseMatrixReadByEightThreads) {
  sweepAddressSpace({"dense", 4000, false, {}, 8});
}

TEST(ShortMemory, AddressSpaceLimitsOnASparseMatrixWithLongNamesOnEightThreads) {
  sweepAddressSpace({"sparse", 4000, true, {}, 8});
}

TEST(ShortMemory, AddressSpaceLimitsOnASparseMatrixWithLongNames) {
  sweepAddressSpace({"sparse", 4000, true});
}

// Its rows over three lines ended by CR LF: parts that start within a row,
// read again from there and joined.
TEST(ShortMemory, AddressSpaceLimitsOnASparseMatrixOverThreeLinesARow) {
  sweepAddressSpace({"sparse", 4000, false, {.crlf = true, .linesPerRow = 3}});
}

}  // namespace
}  // namespace chemins
