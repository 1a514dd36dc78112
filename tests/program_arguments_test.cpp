// The program's command line, run on the built program: the usage and the
// version on standard output with status 0, every other argument refused on
// standard error with status 2 before the dialogue starts, and an answer that
// cannot be written reported as lost.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support.h"
#include "version.h"

namespace chemins {
namespace {

using test::CommandResult;
using test::ScratchDir;

const std::string kVersionLine = "chemins (chemins) " + std::string(kProjectVersion) + "\n";
const std::string kHint = "Pour l'aide : chemins --aide\n";

CommandResult run(const std::vector<std::string>& arguments) {
  const ScratchDir dir;
  dir.write("matrice.txt", "0 1\n1 0\n");
  return test::runCommandIn(dir.path, CHEMINS_PROGRAM, arguments);
}

// Characters of a UTF-8 text, continuation bytes not counted.
std::size_t columns(const std::string& line) {
  std::size_t count = 0;
  for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

TEST(ProgramArguments, HelpIsAShortUsageWithinEightyColumns) {
  const CommandResult help = run({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage : chemins [--aide | --help | --version]\n", 0), 0u) << help.out;
  ASSERT_EQ(help.out.back(), '\n');
  std::size_t start = 0;
  for (std::size_t end = help.out.find('\n'); end != std::string::npos; end = help.out.find('\n', start)) {
    const std::string line = help.out.substr(start, end - start);
    EXPECT_LE(columns(line), 80u) << line;
    start = end + 1;
  }
  for (const char* same : {"--aide", "-h"}) {
    const CommandResult other = run({same});
    EXPECT_EQ(other.exitStatus, 0) << same;
    EXPECT_EQ(other.out, help.out) << same;
    EXPECT_EQ(other.err, "") << same;
  }
}

TEST(ProgramArguments, VersionIsTheProjectsInGnuForm) {
  const CommandResult version = run({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, kVersionLine);
  EXPECT_EQ(version.out, "chemins (chemins) " CHEMINS_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST(ProgramArguments, FirstRequestDecidesWhenEveryArgumentIsKnown) {
  EXPECT_EQ(run({"--version", "--help"}).out, kVersionLine);
  const CommandResult help = run({"--aide", "--version"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("Usage : chemins", 0), 0u) << help.out;
}

// Any argument not understood, wherever it stands, refuses the whole line:
// the dialogue never starts (nothing on standard output) and standard error
// holds the one line naming it, then the hint.
TEST(ProgramArguments, EveryOtherArgumentIsAUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "chemins : option inconnue « --frobnicate »\n"},
      {{"-x"}, "chemins : option inconnue « -x »\n"},
      {{"--hel"}, "chemins : option inconnue « --hel »\n"},
      {{"--version=1"}, "chemins : option inconnue « --version=1 »\n"},
      {{"--"}, "chemins : option inconnue « -- »\n"},
      {{"matrice.txt"}, "chemins : argument en trop « matrice.txt », le programme n'en prend aucun\n"},
      {{"-"}, "chemins : argument en trop « - », le programme n'en prend aucun\n"},
      {{""}, "chemins : argument en trop «  », le programme n'en prend aucun\n"},
      {{"8"}, "chemins : argument en trop « 8 », le programme n'en prend aucun\n"},
      {{"--help", "extra"}, "chemins : argument en trop « extra », le programme n'en prend aucun\n"},
      {{"--version", "-v"}, "chemins : option inconnue « -v »\n"},
  };
  for (const Case& c : cases) {
    const CommandResult result = run(c.arguments);
    const std::string shown = c.arguments.front();
    EXPECT_EQ(result.exitStatus, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_EQ(result.err, c.line + kHint) << shown;
  }
}

// An answer lost on a full disk must not pass for one given.
TEST(ProgramArguments, AnswerThatCannotBeWrittenFailsAndSaysSo) {
  for (const char* request : {"--help", "--version"}) {
    const ScratchDir dir;
    const CommandResult result = test::runCommandIn(
        dir.path, "/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", CHEMINS_PROGRAM, request});
    EXPECT_EQ(result.exitStatus, 1) << request;
    EXPECT_EQ(result.err, "Ecriture impossible sur la sortie standard\n") << request;
  }
}

}  // namespace
}  // namespace chemins
