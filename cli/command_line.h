// The command line of every program (chemins and its tools), read with
// getopt_long's conventions from a table of options that each one declares:
// - short options take their value attached or as the next argument
//   (`-t8`, `-t 8`) and flags may be grouped (`-ht8`);
// - long options take it after `=` or as the next argument (`--taille=8`,
//   `--taille 8`), and may be abbreviated to any prefix that names one
//   option alone (`--tai 8`);
// - options and operands may come in any order; `--` ends the options and
//   `-` alone is an operand;
// - `-h`, `--aide`, `--help` and `--version` are known to every tool.
//
// Invariants:
// - Reading stops at the first mistake, which is given back as one line in
//   French; nothing is printed and no state is kept outside the result.
// - An integer value is all digits after an optional minus sign, fits in 32
//   bits and lies within the option's bounds; nothing else is taken as one.
//   A number beyond the bounds, or beyond 32 bits, is refused as too large
//   or too small, with the bound; anything else as not an integer.
// - The options come back in the order given, so a tool that looks up the
//   last one given lets a later option override an earlier one.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chemins::command_line {

enum class Takes { Nothing, Text, Integer };

// One option of a tool. Aliases are several entries with the same id.
struct OptionRule {
  int id = 0;             // the tool's own tag, at least 0
  char brief = '\0';      // the short form's letter; '\0': none
  std::string_view full;  // the long form without "--"; empty: none
  Takes takes = Takes::Nothing;
  std::string_view valueWord;  // names the value in messages ("taille")
  std::int32_t minimum = std::numeric_limits<std::int32_t>::min();
  std::int32_t maximum = std::numeric_limits<std::int32_t>::max();
};

// The three kinds of entries of a tool's table.
constexpr OptionRule flag(int id, char brief, std::string_view full) {
  return {id,
          brief,
          full,
          Takes::Nothing,
          {},
          std::numeric_limits<std::int32_t>::min(),
          std::numeric_limits<std::int32_t>::max()};
}
constexpr OptionRule text(int id, char brief, std::string_view full, std::string_view valueWord) {
  return {id,
          brief,
          full,
          Takes::Text,
          valueWord,
          std::numeric_limits<std::int32_t>::min(),
          std::numeric_limits<std::int32_t>::max()};
}
constexpr OptionRule integer(int id, char brief, std::string_view full, std::string_view valueWord,
                             std::int32_t minimum = std::numeric_limits<std::int32_t>::min(),
                             std::int32_t maximum = std::numeric_limits<std::int32_t>::max()) {
  return {id, brief, full, Takes::Integer, valueWord, minimum, maximum};
}

struct Program {
  std::string_view name;  // "chemins-verifier"
  std::span<const OptionRule> options;
  std::size_t operandLimit = 0;            // how many operands it takes at most
  std::string_view operandWord;            // names one in messages ("dossier")
  std::span<const std::string_view> help;  // the usage, what it does, its options
  std::string_view exitStatus;             // the help's last paragraph
};

struct GivenOption {
  int id = 0;
  std::string text;         // the value as written; empty for a flag
  std::int32_t number = 0;  // the value, for Takes::Integer
};

// What a tool prints and returns when its command line settles the run by
// itself: the help (status 0: the tool's help, the lines of the options every
// tool knows, a blank line and the exit status), the version (status 0) or a
// usage error (status 2, the reason and a hint on standard error).
struct Reply {
  int status = 0;
  std::string out;
  std::string err;
};

struct CommandLine {
  std::vector<GivenOption> options;
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
  std::string error;             // the first mistake, one line without a line feed
  std::optional<Reply> settled;  // set when the tool is not to run
};

// Reads `arguments` (the program's name excluded) against the tool's table.
CommandLine parse(const Program& program, std::span<const std::string> arguments);

// The arguments of main(), its first one (the program's name) left out.
std::vector<std::string> argumentsOf(int argc, char** argv);

// The last option given with this id; nullptr when none was.
const GivenOption* lastOf(const CommandLine& line, int id);

// The value of the last option given with this id; nullopt when none was.
std::optional<std::int32_t> lastNumber(const CommandLine& line, int id);
std::optional<std::string> lastText(const CommandLine& line, int id);

// The first operand; nullopt when there is none.
std::optional<std::string> firstOperand(const CommandLine& line);

// Writes the reply's texts to standard output and standard error; its status.
// Failing to write the whole of reply.out (a full disk, a closed output) is
// said on standard error as "<programName> : écriture impossible sur la sortie
// standard" and gives status 2: the tool's answer was lost.
int printReply(const Reply& reply, std::string_view programName);

// "chemins-verifier (chemins) 1.0.0" and a line feed.
std::string versionText(std::string_view programName);

}  // namespace chemins::command_line
