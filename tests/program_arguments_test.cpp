// The command lines of every program, run on the built programs: each answers
// --aide, --help and -h with a usage within 80 columns, --version with the
// project's version in GNU's form, refuses an unknown option with status 2,
// and fails, saying so, when its answer cannot be written. For chemins
// itself, arguments never start the dialogue, and none leave it as it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support.h"

namespace chemins {
namespace {

using test::CommandResult;
using test::ScratchDir;

// How each program ends when its answer is lost: chemins as its dialogue
// does (status 1: its result was lost), the tools with status 2 (the run
// could not be made), each with its own message.
struct Program {
  std::string name;
  std::string path;
  int lostStatus;
  std::string lostMessage;
};

std::vector<Program> everyProgram() {
  const std::string toolLost = " : écriture impossible sur la sortie standard\n";
  std::vector<Program> programs = {
      {"chemins", CHEMINS_PROGRAM, 1, std::string(test::kOutputLostMessage)},
      {"chemins-verifier", CHEMINS_VERIFIER, 2, "chemins-verifier" + toolLost},
  };
#ifdef CHEMINS_DESSINER
  programs.push_back({"chemins-dessiner", CHEMINS_DESSINER, 2, "chemins-dessiner" + toolLost});
#endif
#ifdef CHEMINS_IMPORTER
  programs.push_back({"chemins-importer", CHEMINS_IMPORTER, 2, "chemins-importer" + toolLost});
#endif
  return programs;
}

// Run in a folder holding the example's files, so that a program that went
// on with its work instead of answering would print something else.
CommandResult run(const std::string& path, const std::vector<std::string>& arguments) {
  const ScratchDir dir;
  dir.write("matrice.txt", "0 1\n1 0\n");
  return test::runCommandIn(dir.path, path, arguments);
}

// Characters of a UTF-8 text, continuation bytes not counted.
std::size_t columns(const std::string& line) {
  std::size_t count = 0;
  for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

TEST(EveryProgram, AnswersHelpWithAUsageWithinEightyColumns) {
  for (const Program& program : everyProgram()) {
    const CommandResult help = run(program.path, {"--help"});
    EXPECT_EQ(help.exitStatus, 0) << program.name;
    EXPECT_EQ(help.err, "") << program.name;
    EXPECT_EQ(help.out.rfind("Usage : " + program.name + " ", 0), 0u) << help.out;
    ASSERT_FALSE(help.out.empty());
    EXPECT_EQ(help.out.back(), '\n') << program.name;
    std::size_t start = 0;
    for (std::size_t end = help.out.find('\n'); end != std::string::npos; end = help.out.find('\n', start)) {
      EXPECT_LE(columns(help.out.substr(start, end - start)), 80u)
          << program.name << ": " << help.out.substr(start, end - start);
      start = end + 1;
    }
    for (const char* same : {"--aide", "-h"}) {
      const CommandResult other = run(program.path, {same});
      EXPECT_EQ(other.exitStatus, 0) << program.name << " " << same;
      EXPECT_EQ(other.out, help.out) << program.name << " " << same;
    }
  }
}

TEST(EveryProgram, AnswersVersionWithTheProjectsInGnuForm) {
  for (const Program& program : everyProgram()) {
    const CommandResult version = run(program.path, {"--version"});
    EXPECT_EQ(version.exitStatus, 0) << program.name;
    EXPECT_EQ(version.out, program.name + " (chemins) " CHEMINS_VERSION "\n");
    EXPECT_EQ(version.err, "") << program.name;
  }
}

TEST(EveryProgram, RefusesAnUnknownOptionWithALineAndAHint) {
  for (const Program& program : everyProgram()) {
    const CommandResult wrong = run(program.path, {"--frobnicate"});
    EXPECT_EQ(wrong.exitStatus, 2) << program.name;
    EXPECT_EQ(wrong.out, "") << program.name;
    EXPECT_EQ(wrong.err,
              program.name + " : option inconnue : --frobnicate\nEssayez « " + program.name + " --aide ».\n");
  }
}

// An answer lost on a full disk must not pass for one given.
TEST(EveryProgram, FailsAndSaysSoWhenItsAnswerCannotBeWritten) {
  for (const Program& program : everyProgram()) {
    for (const char* request : {"--help", "--version"}) {
      const ScratchDir dir;
      const CommandResult lost = test::runCommandIn(
          dir.path, "/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", program.path, request});
      EXPECT_EQ(lost.exitStatus, program.lostStatus) << program.name << " " << request;
      EXPECT_EQ(lost.err, program.lostMessage) << program.name << " " << request;
    }
  }
}

// Whatever the argument, the dialogue does not start: nothing on standard
// output, the reason and the hint on standard error.
TEST(ProgramArguments, EveryOtherArgumentIsAUsageErrorBeforeTheDialogue) {
  const std::string hint = "\nEssayez « chemins --aide ».\n";
  const std::string extra = " en trop : chemins ne prend pas d'argument" + hint;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-x"}, "chemins : option inconnue : -x" + hint},
      {{"--version=1"}, "chemins : l'option --version ne prend pas de valeur" + hint},
      {{"matrice.txt"}, "chemins : « matrice.txt »" + extra},
      {{"8"}, "chemins : « 8 »" + extra},
      {{"-"}, "chemins : « - »" + extra},
      {{""}, "chemins : «  »" + extra},
      {{"--help", "extra"}, "chemins : « extra »" + extra},
      {{"--", "--help"}, "chemins : « --help »" + extra},
  };
  for (const auto& [arguments, err] : cases) {
    const CommandResult result = run(CHEMINS_PROGRAM, arguments);
    EXPECT_EQ(result.exitStatus, 2) << arguments.front();
    EXPECT_EQ(result.out, "") << arguments.front();
    EXPECT_EQ(result.err, err) << arguments.front();
  }
}

TEST(ProgramArguments, HelpNamesTheOptionsAndTheQuestions) {
  const CommandResult help = run(CHEMINS_PROGRAM, {"--aide"});
  for (const char* part : {"--aide", "--help", "--version", "matrice.txt", "texte.txt", "man chemins"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

// "--" alone ends the options and leaves none: the dialogue runs as it
// always does.
TEST(ProgramArguments, EndOfOptionsAloneRunsTheDialogue) {
  const ScratchDir dir;
  dir.write("matrice.txt", "0 1\n1 0\n");
  const test::CommandResult plain =
      test::runCommandIn(dir.path, "/bin/sh", {"-c", "printf '2\\n0\\n' | \"$0\"", CHEMINS_PROGRAM});
  const test::CommandResult ended =
      test::runCommandIn(dir.path, "/bin/sh", {"-c", "printf '2\\n0\\n' | \"$0\" --", CHEMINS_PROGRAM});
  EXPECT_EQ(plain.out, std::string(test::kSizePrompt) + std::string(test::kNamesPrompt) + "\n" +
                           test::numberedLines({{{1, 2}}}));
  EXPECT_EQ(ended.out, plain.out);
  EXPECT_EQ(ended.exitStatus, 0);
}

}  // namespace
}  // namespace chemins
