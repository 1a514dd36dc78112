// Every program under limits of its address space just above the least under
// which the loader can start it at all (found by halving): there the
// libraries' own initialisers, the C++ runtime's reserve for exceptions and
// the program's first buffers are had, and a shortage at any of those steps
// must still end in the program's memory message or its whole result, never
// in a signal, and leave the folder as it was. The limits go every 4 KiB
// over the first 256 KiB, then every 16 KiB up to 2 MiB above.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace chemins {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kPlenty = 4096 * kMiB;

// A program, the files it is run on (taken from the examples, or written),
// and how it reports a shortage: its status, its standard error, the end of
// its standard output. A program with a dialogue may have printed part of it
// before its message, never more.
struct Tool {
  std::string name;
  std::string path;
  std::vector<std::string> arguments;
  std::vector<std::string> examples;
  std::string console;  // chemins's answers, on its console
  int shortStatus;
  std::string shortErrors;
  std::string shortOutput;
};

// Named by its program, in the names of the cases.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

std::vector<Tool> everyTool() {
  std::vector<Tool> tools = {
      {"chemins",
       CHEMINS_PROGRAM,
       {},
       {"matrice.txt", "texte.txt"},
       "8\n0\n",
       0,
       "",
       std::string(test::kNoMemoryMessage)},
      {"verifier",
       CHEMINS_VERIFIER,
       {},
       {"matrice.txt", "texte.txt"},
       "",
       2,
       "chemins-verifier : non vérifiable : pas assez de mémoire\n",
       ""},
  };
#ifdef CHEMINS_DESSINER
  tools.push_back({"dessiner",
                   CHEMINS_DESSINER,
                   {},
                   {"matrice.txt", "texte.txt"},
                   "",
                   1,
                   "chemins-dessiner : pas assez de mémoire pour faire le dessin\n",
                   ""});
#endif
#ifdef CHEMINS_IMPORTER
  tools.push_back({"importer",
                   CHEMINS_IMPORTER,
                   {"routes.csv"},
                   {"routes.csv"},
                   "",
                   1,
                   "chemins-importer : mémoire insuffisante, rien n'a été écrit\n",
                   ""});
#endif
  return tools;
}

// How one run ended, whichever way the program was started.
struct Ending {
  std::string out;
  std::string err;
  int status = -1;
  int signal = 0;
  bool hung = false;
};

Ending runUnder(const Tool& tool, const std::string& dir, std::uint64_t limit) {
  const test::ChildSetup setup{.addressSpaceBytes = limit};
  if (tool.path == CHEMINS_PROGRAM) {
    const test::ProgramResult run = test::runProgramIn(dir, tool.console, setup, 30);
    return {run.output, run.errors, run.exitStatus, run.signal, run.hung};
  }
  const test::CommandResult run = test::runCommandIn(dir, tool.path, tool.arguments, setup, 30);
  return {run.out, run.err, run.exitStatus, run.signal, run.hung};
}

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> folder(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = contents(entry.path().string());
  }
  return files;
}

// Puts the folder back as it was before a run: its files written again, any
// other removed.
void restore(const std::string& dir, const std::map<std::string, std::string>& files) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!files.count(entry.path().filename().string())) std::filesystem::remove_all(entry.path());
  }
  for (const auto& [name, bytes] : files) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

struct Sweep {
  const Tool& tool;
  test::ScratchDir dir;
  std::map<std::string, std::string> before;  // the folder before any run
  Ending whole;                               // the unlimited run
  std::map<std::string, std::string> made;    // the folder after it
  std::string failures;
  int shortages = 0;
  int results = 0;
};

bool notStarted(const Ending& run) { return !run.hung && run.status == 127 && run.out.empty(); }

// The dialogue a program prints before its first layer line, if it has one.
std::string dialogueOf(const Sweep& sweep) {
  if (sweep.tool.shortOutput.empty()) return "";
  const std::size_t layer = sweep.whole.out.find("=>");
  return sweep.whole.out.substr(0, sweep.whole.out.rfind('\n', layer) + 1);
}

bool isShortage(const Sweep& sweep, const Ending& run, const std::map<std::string, std::string>& after) {
  const Tool& tool = sweep.tool;
  if (run.status != tool.shortStatus || run.err != tool.shortErrors || after != sweep.before) return false;
  if (run.out.size() < tool.shortOutput.size()) return false;
  const std::size_t printed = run.out.size() - tool.shortOutput.size();
  const std::string dialogue = dialogueOf(sweep);
  return run.out.compare(printed, std::string::npos, tool.shortOutput) == 0 && printed <= dialogue.size() &&
         dialogue.compare(0, printed, run.out, 0, printed) == 0;
}

// Runs the program under `limit`; false when the loader could not start it.
bool at(Sweep& sweep, std::uint64_t limit) {
  const Ending run = runUnder(sweep.tool, sweep.dir.path, limit);
  const std::map<std::string, std::string> after = folder(sweep.dir.path);
  restore(sweep.dir.path, sweep.before);
  if (notStarted(run) && after == sweep.before) return false;
  const bool result = !run.hung && run.status == sweep.whole.status && run.out == sweep.whole.out &&
                      run.err == sweep.whole.err && after == sweep.made;
  if (result) {
    ++sweep.results;
  } else if (isShortage(sweep, run, after)) {
    ++sweep.shortages;
  } else {
    std::ostringstream line;
    line << limit / kKiB << " KiB: status " << run.status << ", signal " << run.signal
         << (run.hung ? ", hung" : "") << (after != sweep.before && after != sweep.made ? ", files left" : "")
         << ", error stream: " << run.err.substr(0, run.err.find('\n')) << "\n";
    sweep.failures += line.str();
  }
  return true;
}

class StartingShortOfMemory : public testing::TestWithParam<Tool> {};

TEST_P(StartingShortOfMemory, GivesTheResultOrTheMemoryMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
  Sweep sweep{GetParam(), {}, {}, {}, {}, {}, 0, 0};
  for (const std::string& name : sweep.tool.examples) {
    sweep.dir.write(name, contents(std::string(CHEMINS_EXAMPLES) + "/" + name));
  }
  sweep.before = folder(sweep.dir.path);
  sweep.whole = runUnder(sweep.tool, sweep.dir.path, 0);
  sweep.made = folder(sweep.dir.path);
  restore(sweep.dir.path, sweep.before);
  ASSERT_FALSE(sweep.whole.hung);
  ASSERT_EQ(sweep.whole.signal, 0) << sweep.whole.err;
  ASSERT_TRUE(at(sweep, kPlenty));
  ASSERT_EQ(sweep.results, 1) << sweep.failures;
  std::uint64_t low = kMiB;
  std::uint64_t high = kPlenty;
  while (high - low > 4 * kKiB) {
    const std::uint64_t middle = low + (high - low) / 2 / (4 * kKiB) * (4 * kKiB);
    (at(sweep, middle) ? high : low) = middle;
  }
  for (std::uint64_t above = 0; above <= 2 * kMiB; above += above < 256 * kKiB ? 4 * kKiB : 16 * kKiB) {
    at(sweep, high + above);
  }
  EXPECT_TRUE(sweep.failures.empty()) << "the loader starts it from " << high / kKiB
                                      << " KiB; runs that neither gave the result nor the memory "
                                      << "message, by limit:\n"
                                      << sweep.failures;
  EXPECT_GT(sweep.shortages, 0) << "no limit gave the memory message";
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, StartingShortOfMemory, testing::ValuesIn(everyTool()),
                         [](const testing::TestParamInfo<Tool>& tool) { return tool.param.name; });

}  // namespace
}  // namespace chemins
