// The built program, run end to end in a scratch folder: standard output byte
// for byte, the exit status, and that hostile input neither hangs it nor makes
// it use more than a bounded amount of memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>

#include "support.h"

namespace chemins {
namespace {

using test::Console;
using test::Edge;
using test::User;

const std::string kSize = "Taille de la matrice : ";
const std::string kNames = "Y-a t'il un fichier texte pour les chemins ? 1 pour oui, 0 pour non : ";
const std::string kWidth = "Combien de personnages y a t-il : ";
const std::string kUnusable = "Matrice non utilisable, impossible";
const std::string kNoMemory = "Memoire insuffisante, impossible";

const std::string kPath = "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n";
const std::string kPathLines = test::numberedLines({{{1, 2}}, {{2, 3}}, {{3, 4}}});
const std::string kNamesFile = "Alfa\r\nBrav\r\nChar\r\nDelt\r\n";
const std::string kNamedLines = "Alfa => Brav\t\t\nBrav => Char\t\t\nChar => Delt\t\t\n";
const std::string kEmptyNames = " => \t\t\n => \t\t\n => \t\t\n";

const std::string kNumbered = kSize + kNames + "\n";
const std::string kNamed = kSize + kNames + kWidth + "\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakKilobytes = 768 * 1024;  // the sanitizer's shadow memory
#else
constexpr long kPeakKilobytes = 48 * 1024;
#endif

enum class Setup { Files, MatrixIsFolder, NamesIsFolder, MatrixUnreadable, NamesUnreadable, HugeSparseNames };

struct Scenario {
  const char* name;
  std::string input;
  std::optional<std::string> matrix;
  std::optional<std::string> names;
  std::optional<std::string> expected;  // none: only the dialogue is known
  Setup setup = Setup::Files;
  Console console = Console::Pipe;
};

void prepare(const test::ScratchDir& dir, const Scenario& s) {
  if (s.matrix) dir.write("matrice.txt", *s.matrix);
  if (s.names) dir.write("texte.txt", *s.names);
  switch (s.setup) {
    case Setup::MatrixIsFolder:
      mkdir((dir.path + "/matrice.txt").c_str(), 0755);
      break;
    case Setup::NamesIsFolder:
      mkdir((dir.path + "/texte.txt").c_str(), 0755);
      break;
    case Setup::MatrixUnreadable:
      chmod((dir.path + "/matrice.txt").c_str(), 0);
      break;
    case Setup::NamesUnreadable:
      chmod((dir.path + "/texte.txt").c_str(), 0);
      break;
    case Setup::HugeSparseNames:
      ASSERT_EQ(truncate((dir.path + "/texte.txt").c_str(), 4LL << 30), 0);
      break;
    case Setup::Files:
      break;
  }
}

void runScenarios(const std::vector<Scenario>& scenarios) {
  for (const Scenario& s : scenarios) {
    test::ScratchDir dir;
    prepare(dir, s);
    const bool permissions = s.setup == Setup::MatrixUnreadable || s.setup == Setup::NamesUnreadable;
    const test::ProgramResult run =
        test::runProgramIn(dir.path, s.input, s.console, permissions ? User::Other : User::Current);
    EXPECT_FALSE(run.hung) << s.name;
    EXPECT_EQ(run.exitStatus, 0) << s.name;
    EXPECT_LT(run.peakKilobytes, kPeakKilobytes) << s.name;
    if (s.expected) {
      EXPECT_EQ(run.output, *s.expected) << s.name;
    } else {
      EXPECT_EQ(run.output.substr(0, kNumbered.size() - 1), kSize + kNames) << s.name;
    }
  }
}

TEST(Program, Dialogue) {
  runScenarios({
      {"typical run", "4\n0\n", kPath, std::nullopt, kNumbered + kPathLines},
      {"names", "4\n1\n3\n", kPath, kNamesFile, kNamed + kNamedLines},
      {"third answer only after a 1", "4\n0\n3\n", kPath, kNamesFile, kNumbered + kPathLines},
      {"silent answer 2", "4\n2\n", kPath, std::nullopt, kNumbered + "\n\n\n"},
      {"unusable matrix", "2\n0\n", "0 1\n0 0\n", std::nullopt, kNumbered + kUnusable},
      {"answers on one line", "4 0\n", kPath, std::nullopt, kNumbered + kPathLines},
      {"answers with blanks and CR LF", "  +4\r\n 00\r\n", kPath, std::nullopt, kNumbered + kPathLines},
  });
}

TEST(Program, ChoicesForMissingAndOutOfRangeAnswers) {
  runScenarios({
      {"size not a number", "x\n0\n", kPath, std::nullopt, kNumbered + kUnusable},
      {"size not a number, names asked", "quatre\n1\n3\n", kPath, kNamesFile, kNamed + kUnusable},
      {"size 0", "0\n0\n", kPath, std::nullopt, kNumbered + kUnusable},
      {"size -1", "-1\n1\n3\n", kPath, kNamesFile, kNamed + kUnusable},
      {"second answer missing counts as 0", "4\noui\n", kPath, std::nullopt, kNumbered + kPathLines},
      {"width missing gives empty names", "4\n1\ntrois\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"a failed answer drops its line", "4\n-x 1\n", kPath, kNamesFile, kNumbered + kPathLines},
      {"no storage for 2000000000 points", "2000000000\n1\n3\n", kPath, kNamesFile,
       kSize + kNames + kNoMemory},
      {"oversized size saturates", "4294967300\n0\n", kPath, std::nullopt, kSize + kNames + kNoMemory},
      {"oversized entry saturates", "2\n0\n", "0 4294967297\n4294967297 0\n", std::nullopt,
       kNumbered + kUnusable},
      {"short matrix", "4\n0\n", "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1\n", std::nullopt, kNumbered + kUnusable},
      {"no matrice.txt", "4\n0\n", std::nullopt, std::nullopt, kNumbered + kUnusable},
  });
}

// Random bytes, with or without digits among them.
std::string garbage(unsigned seed, std::size_t length, bool digits = true) {
  std::mt19937 random(seed);
  std::string bytes(length, '\0');
  for (char& b : bytes) {
    do b = static_cast<char>(random() % 256);
    while (!digits && b >= '0' && b <= '9');
  }
  return bytes;
}

// Counts that overflow 32 bits at every layer: a path whose entries are
// -2147483647, so that each count is a wrapped power of it.
std::vector<std::int32_t> overflowingPath() {
  std::vector<Edge> edges;
  for (int a = 1; a < 10; ++a) edges.push_back({a, a + 1, -2147483647});
  return test::matrixOf(10, edges);
}

TEST(Program, HostileInput) {
  const std::string overflow = test::matrixText(10, overflowingPath());
  const std::string overflowLines = test::literalSearch(10, overflowingPath());
  runScenarios({
      {"console closed before the first answer", "", kPath, std::nullopt, kNumbered + kUnusable},
      {"console closed before the second answer", "4\n", kPath, std::nullopt, kNumbered + kPathLines},
      {"console closed before the third answer", "4\n1\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"no console at all", "", kPath, std::nullopt, kNumbered + kUnusable, Setup::Files, Console::Closed},
      // Each stray byte costs one failed conversion and leaves its cell 0: an
      // all-zero matrix, usable, with nothing joined to point 1.
      {"binary garbage in matrice.txt", "4\n0\n", garbage(1, 5000, false), std::nullopt,
       kNumbered + "Point 4 inaccessible depuis le point 1"},
      {"too little garbage in matrice.txt", "4\n0\n", garbage(1, 10, false), std::nullopt,
       kNumbered + kUnusable},
      {"binary garbage with digits in matrice.txt", "30\n0\n", garbage(2, 20000), std::nullopt, std::nullopt},
      {"binary garbage in texte.txt", "4\n1\n3\n", kPath, garbage(3, 200), std::nullopt},
      {"empty matrice.txt", "4\n0\n", "", std::nullopt, kNumbered + kUnusable},
      {"matrice.txt a folder", "4\n0\n", std::nullopt, std::nullopt, kNumbered + kUnusable,
       Setup::MatrixIsFolder},
      {"texte.txt a folder", "4\n1\n3\n", kPath, std::nullopt, kNamed + kEmptyNames, Setup::NamesIsFolder},
      {"matrice.txt unreadable", "4\n0\n", kPath, std::nullopt, kNumbered + kUnusable,
       Setup::MatrixUnreadable},
      {"texte.txt unreadable", "4\n1\n3\n", kPath, kNamesFile, kNamed + kEmptyNames, Setup::NamesUnreadable},
      {"size 1", "1\n0\n", "0\n", std::nullopt, kNumbered + "Point 1 inaccessible depuis le point 1"},
      {"size 0", "0\n0\n", kPath, std::nullopt, kNumbered + kUnusable},
      {"size -1", "-1\n0\n", kPath, std::nullopt, kNumbered + kUnusable},
      {"size 2147483647", "2147483647\n0\n", kPath, std::nullopt, kSize + kNames + kNoMemory},
      {"size 99999999999", "99999999999\n0\n", kPath, std::nullopt, kSize + kNames + kNoMemory},
      {"width -1", "4\n1\n-1\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"width 999", "4\n1\n999\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"width 2147483647", "4\n1\n2147483647\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"texte.txt of 4 GiB, sparse", "4\n1\n3\n", kPath, kNamesFile, kNamed + kNamedLines,
       Setup::HugeSparseNames},
      {"counts overflow at every layer", "10\n0\n", overflow, std::nullopt, kNumbered + overflowLines},
  });
}

TEST(Program, UnreadableFilesAreReallyUnreadable) {
  // Guards the two permission cases above: the file must be closed to the
  // user the program runs as, or they would prove nothing.
  test::ScratchDir dir;
  dir.write("matrice.txt", kPath);
  chmod((dir.path + "/matrice.txt").c_str(), 0);
  const test::ProgramResult run = test::runProgramIn(dir.path, "4\n0\n", Console::Pipe, User::Other);
  EXPECT_EQ(run.output, kNumbered + kUnusable);
  chmod((dir.path + "/matrice.txt").c_str(), 0644);
  const test::ProgramResult readable = test::runProgramIn(dir.path, "4\n0\n", Console::Pipe, User::Other);
  EXPECT_EQ(readable.output, kNumbered + kPathLines);
}

TEST(Program, FirstPromptReachesAPipeBeforeTheAnswer) {
  test::ScratchDir dir;
  dir.write("matrice.txt", kPath);
  test::RunningProgram program = test::startProgramIn(dir.path);
  EXPECT_EQ(test::readUntil(program, kSize, 5000), kSize);
  EXPECT_EQ(test::readUntil(program, "never", 200), "");
  const test::ProgramResult rest = test::finishProgram(program, "4\n0\n");
  EXPECT_EQ(rest.output, kNames + "\n" + kPathLines);
  EXPECT_EQ(rest.exitStatus, 0);
}

TEST(Program, EachPromptReachesAPipeBeforeItsAnswer) {
  test::ScratchDir dir;
  dir.write("matrice.txt", kPath);
  dir.write("texte.txt", kNamesFile);
  test::RunningProgram program = test::startProgramIn(dir.path);
  EXPECT_EQ(test::readUntil(program, kSize, 5000), kSize);
  ASSERT_EQ(write(program.input, "4\n", 2), 2);
  EXPECT_EQ(test::readUntil(program, kNames, 5000), kNames);
  ASSERT_EQ(write(program.input, "1\n", 2), 2);
  EXPECT_EQ(test::readUntil(program, kWidth, 5000), kWidth);
  const test::ProgramResult rest = test::finishProgram(program, "3\n");
  EXPECT_EQ(rest.output, "\n" + kNamedLines);
}

}  // namespace
}  // namespace chemins
