// The tools' command lines, read from argument vectors: what each
// vector asks of the verifier and of the dessiner, the mistakes refused with
// status 2 and their one-line reasons, and the help and version replies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dessiner_options.h"
#include "verifier_options.h"
#include "version.h"

namespace chemins {
namespace {

using Arguments = std::vector<std::string>;

// What one accepted line should yield; nullopt means that the option was not given, which differs
// from any number, -1 included.
struct VerifierLineCase {
  const char* name;
  Arguments arguments;
  std::string folder;
  std::optional<std::int32_t> size;
  std::optional<std::int32_t> width;
};

TEST(CommandLine, WhatTheVerifierIsAskedToCheck) {
  // Two rows need care. The lowest width is written -2147483647 - 1 because 2147483648 does not
  // fit a 32-bit int before the minus applies. In the row with "--" then "-t", the second word is
  // a folder name, so the size stays unset.
  const std::vector<VerifierLineCase> cases = {
      {"nothing", {}, "", std::nullopt, std::nullopt},
      {"short, separate value", {"-t", "8"}, "", 8, std::nullopt},
      {"short, attached value", {"-t8", "-l7"}, "", 8, 7},
      {"long, separate value", {"--taille", "8", "--largeur", "7"}, "", 8, 7},
      {"long, after =", {"--taille=8", "--largeur=7"}, "", 8, 7},
      {"long, abbreviated", {"--tai=8", "--l", "7"}, "", 8, 7},
      {"a value that starts with a minus sign", {"-l", "-1"}, "", std::nullopt, -1},
      {"the 32-bit bounds", {"-l", "-2147483648", "-t", "2147483647"}, "", 2147483647, -2147483647 - 1},
      {"the last one given counts", {"-t", "4", "--taille=5"}, "", 5, std::nullopt},
      {"folder before the options", {"ici", "-t", "4"}, "ici", 4, std::nullopt},
      {"-- ends the options", {"--", "-t"}, "-t", std::nullopt, std::nullopt},
      {"- alone is a folder", {"-"}, "-", std::nullopt, std::nullopt},
      {"-- alone", {"--"}, "", std::nullopt, std::nullopt},
  };
  for (const VerifierLineCase& c : cases) {
    const verifier::VerifierCommand command = verifier::readVerifierLine(c.arguments);
    // The text after << is evaluated only when the expectation fails, that is when settled holds a
    // reply, so an accepted line never dereferences an empty optional.
    EXPECT_FALSE(command.settled) << c.name << ": " << command.settled->err;
    EXPECT_EQ(command.request.folder, c.folder) << c.name;
    EXPECT_EQ(command.request.size, c.size) << c.name;
    EXPECT_EQ(command.request.width, c.width) << c.name;
  }
}

struct MistakeCase {
  Arguments arguments;
  std::string reason;  // the first line on standard error, after "program: "
};

using ReadLine = std::optional<command_line::Reply> (*)(const Arguments&);

// Compares the whole reply, so an extra line or a changed blank fails too. For the verifier,
// {"-x"} must give status 2, nothing on standard output, and "chemins-verifier : option inconnue :
// -x" followed by the line that points to --aide.
void expectMistakes(const std::string& program, const std::vector<MistakeCase>& cases, ReadLine read) {
  for (const MistakeCase& c : cases) {
    const std::optional<command_line::Reply> reply = read(c.arguments);
    // Only a label for the failure message; front() on an empty vector would be undefined.
    const std::string first = c.arguments.empty() ? "" : c.arguments.front();
    // ASSERT rather than EXPECT, because the lines below dereference reply. It needs a function
    // returning void, and it leaves only this helper: the calling test goes on with its next
    // statement.
    ASSERT_TRUE(reply) << program << " " << first;
    EXPECT_EQ(reply->status, 2) << c.reason;
    EXPECT_EQ(reply->out, "") << c.reason;
    EXPECT_EQ(reply->err, program + " : " + c.reason + "\nEssayez « " + program + " --aide ».\n");
  }
}

// Keeps only the reply, so that both tools fit the one ReadLine signature; an accepted line comes
// back as an empty optional, which expectMistakes takes as a failure.
std::optional<command_line::Reply> verifierReply(const Arguments& arguments) {
  return verifier::readVerifierLine(arguments).settled;
}

std::optional<command_line::Reply> dessinerReply(const Arguments& arguments) {
  return dessiner::readDessinerLine(arguments).settled;
}

// Both tools share the conventions: every mistake here is refused by each.
const std::vector<MistakeCase> kSharedMistakes = {
    {{"-t", "0"}, "taille invalide : « 0 » est trop petit (au moins 1)"},
    {{"-t", "-5"}, "taille invalide : « -5 » est trop petit (au moins 1)"},
    {{"--taille", "quatre"}, "taille invalide : « quatre » (un entier d'au moins 1)"},
    {{"-t8x"}, "taille invalide : « 8x » (un entier d'au moins 1)"},
    {{"-t", "+4"}, "taille invalide : « +4 » (un entier d'au moins 1)"},
    {{"-t", " 4"}, "taille invalide : «  4 » (un entier d'au moins 1)"},
    {{"-t", "4 "}, "taille invalide : « 4  » (un entier d'au moins 1)"},
    {{"-t", ""}, "taille invalide : «  » (un entier d'au moins 1)"},
    {{"-t=4"}, "taille invalide : « =4 » (un entier d'au moins 1)"},
    {{"-t", "2147483648"}, "taille invalide : « 2147483648 » est trop grand (au plus 2147483647)"},
    {{"-t", "99999999999999999999"},
     "taille invalide : « 99999999999999999999 » est trop grand (au plus 2147483647)"},
    {{"--largeur=-2147483649"}, "largeur invalide : « -2147483649 » est trop petit (au moins -2147483648)"},
    {{"-t", "-"}, "taille invalide : « - » (un entier d'au moins 1)"},
    {{"--taille"}, "il manque la valeur de --taille"},
    {{"ici", "-t"}, "il manque la valeur de -t"},
    {{"--tail"}, "il manque la valeur de --taille"},
    {{"--nonsense"}, "option inconnue : --nonsense"},
    {{"-x"}, "option inconnue : -x"},
    {{"-hx"}, "option inconnue : -x"},
    {{"--=4"}, "option inconnue : --"},
    {{"---taille=4"}, "option inconnue : ---taille"},
    {{"--aide=oui"}, "l'option --aide ne prend pas de valeur"},
    {{"--version", "--nonsense"}, "option inconnue : --nonsense"},
    {{"-t", "\xC3"}, "taille invalide : « \\xC3 » (un entier d'au moins 1)"},
    {{"--\xFF"}, "option inconnue : --\\xFF"},
    {{"-\xC3\xA9"}, "option inconnue : -\\xC3"},
    {{"a", "b"}, "un seul dossier à la fois : « b » en trop"},
    {{"a", "--", "-b"}, "un seul dossier à la fois : « -b » en trop"},
};

// Some shared rows fix less obvious rules. A short option takes the rest of its word as it stands,
// so "-t=4" has the value "=4". In "-hx" the unknown x wins over the help, as --nonsense does over
// --version. A number too long even for 64 bits is still called too large. A short option is a
// single byte, so "-é" is refused by its first byte, shown as \xC3.
TEST(CommandLine, MistakesTheVerifierRefuses) {
  expectMistakes("chemins-verifier", kSharedMistakes, verifierReply);
}

TEST(CommandLine, MistakesTheDessinerRefuses) {
  expectMistakes("chemins-dessiner", kSharedMistakes, dessinerReply);
  // Mistakes that depend on this tool's own options: "--s" begins both --sans-noms and --sortie,
  // so it is ambiguous, whereas "--sa" and "--so" are accepted in the next test.
  expectMistakes("chemins-dessiner",
                 {
                     {{"--s"}, "option ambiguë : --s"},
                     {{"--sans-noms=oui"}, "l'option --sans-noms ne prend pas de valeur"},
                     {{"-o"}, "il manque la valeur de -o"},
                     {{"--sortie"}, "il manque la valeur de --sortie"},
                 },
                 dessinerReply);
}

// Rows fill expected by position, in the order size, width, byNumber, output, folder, html. Output
// and folder both take text, so a change in the order of those fields would still compile and give
// the rows another meaning.
struct DessinerLineCase {
  const char* name;
  Arguments arguments;
  dessiner::Options expected;
};

TEST(CommandLine, WhatTheDessinerIsAskedToDraw) {
  // The word after -o is its value whatever it looks like: with "-o", "--sans-noms" the output is
  // named --sans-noms and byNumber stays false. After "--" the same kind of word is a folder, so
  // "-o-", "--", "-o" gives the output "-" and the folder "-o".
  const std::vector<DessinerLineCase> cases = {
      {"nothing", {}, {}},
      {"every option, short", {"-t8", "-l", "7", "-o", "x.svg", "ici"}, {8, 7, false, "x.svg", "ici", false}},
      {"every option, long",
       {"--taille=8", "--largeur", "7", "--sans-noms", "--sortie=x.svg"},
       {8, 7, true, "x.svg", std::nullopt, false}},
      {"abbreviated",
       {"--sa", "--so", "x.svg"},
       {std::nullopt, std::nullopt, true, "x.svg", std::nullopt, false}},
      {"the output named -", {"-o", "-"}, {std::nullopt, std::nullopt, false, "-", std::nullopt, false}},
      {"the output attached", {"-o-", "--", "-o"}, {std::nullopt, std::nullopt, false, "-", "-o", false}},
      {"an output that looks like an option",
       {"-o", "--sans-noms"},
       {std::nullopt, std::nullopt, false, "--sans-noms", std::nullopt, false}},
      {"the page", {"--html", "ici"}, {std::nullopt, std::nullopt, false, std::nullopt, "ici", true}},
  };
  for (const DessinerLineCase& c : cases) {
    const dessiner::DessinerCommand command = dessiner::readDessinerLine(c.arguments);
    EXPECT_FALSE(command.settled) << c.name << ": " << command.settled->err;
    EXPECT_EQ(command.options.size, c.expected.size) << c.name;
    EXPECT_EQ(command.options.width, c.expected.width) << c.name;
    EXPECT_EQ(command.options.byNumber, c.expected.byNumber) << c.name;
    EXPECT_EQ(command.options.output, c.expected.output) << c.name;
    EXPECT_EQ(command.options.folder, c.expected.folder) << c.name;
    EXPECT_EQ(command.options.html, c.expected.html) << c.name;
  }
}

// Columns as a terminal counts them: one per character, not per byte.
std::size_t widestLine(const std::string& text) {
  std::size_t widest = 0;
  std::size_t column = 0;
  for (const char byte : text) {
    // UTF-8 continuation bytes have 10 as their top two bits. In "é", the bytes C3 A9, C3 masks to
    // C0 and counts, A9 masks to 80 and does not, so the letter takes one column.
    const bool continuation = (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    column = byte == '\n' ? 0 : column + (continuation ? 0 : 1);
    // Updated at each byte, so a last line without a line feed counts as well; an empty text gives
    // 0.
    widest = std::max(widest, column);
  }
  return widest;
}

TEST(CommandLine, HelpAndVersion) {
  const std::string version(kProjectVersion);
  for (const auto& [program, read] : {std::pair<std::string, ReadLine>{"chemins-verifier", verifierReply},
                                      std::pair<std::string, ReadLine>{"chemins-dessiner", dessinerReply}}) {
    std::optional<command_line::Reply> help;
    // Each of these spellings must reach the same help, including the abbreviation "--he" and
    // "-ht4", where a valid size follows h in the same word.
    for (const Arguments& arguments :
         std::vector<Arguments>{{"-h"}, {"--aide"}, {"--help"}, {"--he"}, {"-ht4"}}) {
      const std::optional<command_line::Reply> reply = read(arguments);
      ASSERT_TRUE(reply) << program << " " << arguments.front();
      EXPECT_EQ(reply->status, 0);
      EXPECT_EQ(reply->err, "");
      // rfind with position 0 can match only at the very start, so this checks that the help
      // begins with the usage line.
      EXPECT_EQ(reply->out.rfind("Usage : " + program + " ", 0), 0u) << reply->out;
      // Kept for the checks after the loop. The ASSERT above leaves the test on a missing reply,
      // so help is set whenever line widths and option names are examined.
      help = reply;
    }
    EXPECT_LE(widestLine(help->out), 80u) << help->out;
    for (const char* option : {"--taille", "--largeur", "--aide", "--version"}) {
      EXPECT_NE(help->out.find(option), std::string::npos) << program << " " << option;
    }
    // The version reply is compared whole, as one line ending in a line feed: the program's name,
    // "(chemins)" and kProjectVersion.
    const std::optional<command_line::Reply> reply = read({"--version"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->out, program + " (chemins) " + version + "\n");
  }
}

}  // namespace
}  // namespace chemins
