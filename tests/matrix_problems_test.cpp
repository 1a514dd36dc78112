// The located pass over matrice.txt: where each problem is placed, and that
// the cells it gives the numbers are the cells of the reading rules, checked
// against their plain transcription on many small files.
#include "matrix_problems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "reference.h"

namespace chemins::file_checks {
namespace {

// Runs the pass on `text` through an unnamed temporary file. std::tmpfile opens in binary mode, so
// tabs, CR LF and lone bytes reach the pass unchanged and columns can be counted in bytes. The
// rewind is needed because writing leaves the position at the end, where the pass would find no
// numbers. Closing deletes the file, so each call starts afresh. `pairs` turns the mirror
// comparison on, and `fast` the shortcut over plain runs.
MatrixFindings locate(const std::string& text, std::int32_t size, bool pairs = true, bool fast = true) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  MatrixFindings findings = locateProblems(file, size, pairs, fast);
  std::fclose(file);
  return findings;
}

// "LINE:COLUMN kind", with the other entry of a pair and the count of a line.
std::vector<std::string> summary(const MatrixFindings& findings) {
  // Indexed by the numeric value of ProblemKind, so the names must stay in the order of the
  // enumerators, and a new kind needs its name here.
  static const char* const kNames[] = {"stray", "sign", "overflow", "diagonal", "two", "pair", "line"};
  std::vector<std::string> lines;
  // Only the problems kept in `shown` appear; those beyond the limit are visible through the
  // counts alone.
  for (const MatrixProblem& p : findings.shown) {
    std::string line = placeText(p.place) + " " + kNames[static_cast<int>(p.kind)];
    if (p.kind == ProblemKind::Asymmetric) line.append(" ").append(placeText(p.otherPlace));
    if (p.kind == ProblemKind::LineCount) line.append(" ").append(std::to_string(p.count));
    lines.push_back(line);
  }
  return lines;
}

struct PlaceCase {
  const char* name;
  std::string text;
  std::int32_t size;
  std::vector<std::string> expected;
};

TEST(LocateProblems, PlacesOfTheProblems) {
  // Expected lists are in order of place, not of discovery: a pair stands at its first entry, so
  // it may precede a stray met earlier in the reading. A stray or lone sign still fills a cell,
  // with 0. In "0,,1\n1 0\n" the first comma ends the number and the second is stray, so the cells
  // are 0 0 1 1: the entries at 1:3 and 1:4 differ, and the 1 at 2:1 lands on the diagonal. Line
  // warnings appear only when the first line holds exactly `size` numbers.
  const std::vector<PlaceCase> cases = {
      {"the path", "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n", 4, {}},
      {"pair across lines", "0 1 0 0\n1 0 1 1\n0 1 0 1\n0 0 1 0\n", 4, {"2:7 pair 4:3"}},
      {"columns in bytes with tabs and CR LF",
       "0\t1 0 0\r\n1  0 1 1\r\n0 1 0 1\r\n0 0 1 0\r\n",
       4,
       {"2:8 pair 4:3"}},
      {"stray character", "0 x\n1 0\n", 2, {"1:3 stray", "1:3 pair 2:1"}},
      {"second separator in a row", "0,,1\n1 0\n", 2, {"1:3 stray", "1:3 pair 1:4", "2:1 diagonal"}},
      {"sign without a digit", "0 -x1 0\n", 2, {"1:3 sign", "1:3 pair 1:5"}},
      {"byte of a UTF-8 letter", "0 1\n\xC3\xA9 0\n", 2, {"1:3 pair 2:1", "2:1 stray", "2:2 stray"}},
      {"extremes and beyond",
       "2147483647 -2147483648 +02147483647 -99999999999\n",
       2,
       {"1:1 diagonal", "1:12 pair 1:24", "1:24 two", "1:37 overflow"}},
      {"entry of 2 and its mirror", "0 2\n2 0\n", 2, {"1:3 two", "2:1 two"}},
      {"a line too long, placed at its number too many",
       "0 1 0\n1 0 1 0 0\n0 1 0\n",
       3,
       {"2:5 pair 2:9", "2:7 line 5"}},
      {"a line too short, placed after its last number",
       "0 1 0\n1 0\n1 0 1 0\n",
       3,
       {"2:4 line 2", "3:7 line 4"}},
      {"numbers past the last needed one count for their line", "0 1\n1 0 7 x 8\n", 2, {"2:5 line 4"}},
      {"not the usual layout: no line warnings", "0 1 1 0\n", 2, {}},
      {"a first line that is not the size", "0 1 0\n0\n", 2, {"1:3 pair 1:5"}},
      {"blank lines hold no numbers", "0 1\n\n \n1 0\n", 2, {}},
      {"a blank first line: not the usual layout", "\n0 1\n1 0 0\n", 2, {}},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(summary(locate(c.text, c.size)), c.expected) << c.name;
  }
}

TEST(LocateProblems, CountsAndShortfall) {
  // The shortfall is itself the single error: three cells are filled, and the missing fourth is
  // not reported as a problem of its own.
  const MatrixFindings shortFile = locate("0 1 1", 2);
  EXPECT_TRUE(shortFile.shortOfNumbers);
  EXPECT_EQ(shortFile.numbers, 3u);
  EXPECT_EQ(shortFile.needed, 4u);
  EXPECT_EQ(shortFile.errors, 1u);
  const MatrixFindings loneSign = locate("0 1 1 -", 2);
  EXPECT_TRUE(loneSign.shortOfNumbers) << "a sign at the very end meets the end, it is no stray";
  EXPECT_EQ(loneSign.strays, 0u);
  // The cells become 0 0 0 1: x and y each fill one with 0 without counting as numbers, and the
  // fourth cell ends the reading, so the last two numbers are not counted.
  const MatrixFindings strays = locate("x 0 y 1 1 0", 2);
  EXPECT_EQ(strays.strays, 2u);
  EXPECT_EQ(strays.numbers, 2u);
  EXPECT_EQ(strays.refusals, 1u) << "the shift puts a 1 on the diagonal";
  const MatrixFindings empty = locate("", 3);
  EXPECT_TRUE(empty.shortOfNumbers);
  EXPECT_EQ(empty.numbers, 0u);
}

TEST(LocateProblems, KeepsTheFirstTwentyAndCountsTheRest) {
  std::string text;
  for (int line = 0; line < 6; ++line) text += "2 2 2 2 2 2\n";
  const MatrixFindings findings = locate(text, 6);
  ASSERT_EQ(findings.shown.size(), kShownProblems);
  EXPECT_EQ(findings.errors, 36u);
  EXPECT_EQ(placeText(findings.shown.back().place), "4:3");
  const std::vector<std::string> lines = problemLines(findings, 6);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.back(), "matrice.txt : 16 autres problèmes non affichés");
}

TEST(LocateProblems, WithoutPairsTheMirrorsAreNotCompared) {
  // The only fault is the 1 at 2:7 against the 0 at 4:3, so the count of errors drops to zero once
  // mirrors are left out.
  const std::string text = "0 1 0 0\n1 0 1 1\n0 1 0 1\n0 0 1 0\n";
  EXPECT_EQ(locate(text, 4).errors, 1u);
  EXPECT_EQ(locate(text, 4, false).errors, 0u);
}

TEST(ProblemLines, WordsOfTheShortfallAndOfAPair) {
  const std::vector<std::string> lines = problemLines(locate("0 1 0 0\n1 0 1 1\n0 1 0 1\n0 0 1\n", 4), 4);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(
      lines[0],
      "matrice.txt:2:7 : le point 2 donne 1 pour le point 4, mais le point 4 donne 0 pour le point 2 (en "
      "4:3) : le programme refusera la matrice, qui doit être symétrique");
  EXPECT_EQ(lines[1].substr(0, 18), "matrice.txt:4:6 : ");
  EXPECT_EQ(lines[2],
            "matrice.txt : 15 nombres, il en faut 16 (taille 4) : le programme refusera la matrice");
  EXPECT_EQ(problemLines(locate("0 1\n1 0 7\n0 1\n", 2), 2),
            std::vector<std::string>{
                "matrice.txt:2:5 : avertissement : la ligne 2 contient 3 nombres au lieu de 2 : "
                "le programme ne lit pas ceux qui dépassent les 4 nombres"});
}

// The byte offset of a place in `text`.
std::size_t offsetOf(const std::string& text, const Place& place) {
  // Skips `place.line - 1` line feeds, then adds the 1-based column. In "0 1\n1 0", place 2:3
  // gives 4 + 3 - 1 = 6, the final 0. The place must lie within the text: a line that does not
  // exist would make `find` fail and the sum wrap round to 0.
  std::size_t at = 0;
  for (std::uint64_t line = 1; line < place.line; ++line) at = text.find('\n', at) + 1;
  return at + static_cast<std::size_t>(place.column) - 1;
}

// The cast matters where char is signed: std::isdigit is undefined for negative values, which
// bytes above 127 would become.
bool startsNumber(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-'; }

bool isBlank(char c) { return std::string(" \t\n\r\v\f").find(c) != std::string::npos; }

// What stands at the place of a problem: the first character of its number,
// or the character itself; for a pair, each entry may be either.
void expectPlaceFits(const std::string& text, const MatrixProblem& p, const std::string& name) {
  // A LineCount place is left unchecked, since for a line too short it is just after the last
  // number, often on a line break. An entry of a pair need only be non-blank, because a stray
  // character read as 0 can be one side of it.
  const char c = text[offsetOf(text, p.place)];
  if (p.kind == ProblemKind::StrayCharacter || p.kind == ProblemKind::LoneSign) {
    EXPECT_EQ(static_cast<unsigned char>(c), p.character) << name;
  } else if (p.kind == ProblemKind::Asymmetric) {
    EXPECT_FALSE(isBlank(c)) << name;
    EXPECT_FALSE(isBlank(text[offsetOf(text, p.otherPlace)])) << name;
  } else if (p.kind != ProblemKind::LineCount) {
    EXPECT_TRUE(startsNumber(c)) << name;
  }
}

// Cells of a value problem: a nonzero diagonal entry or an entry of 2 or
// more, and any extreme value, which may have been written beyond 32 bits.
void expectValueProblemFits(const std::vector<std::int32_t>& cells, std::int32_t size, const MatrixProblem& p,
                            const std::string& name) {
  const auto n = static_cast<std::uint64_t>(size);
  const std::int32_t value = cells[static_cast<std::size_t>(p.cell)];
  EXPECT_EQ(p.value, value) << name;
  const bool diagonal = p.cell / n == p.cell % n;
  // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
  // A number beyond the range is held at the nearest extreme, so the cell cannot tell it from that
  // extreme written out.
  const bool extreme = value == 2147483647 || value == -2147483647 - 1;
  EXPECT_TRUE((diagonal && value != 0) || value >= 2 || (p.kind == ProblemKind::Overflow && extreme)) << name;
}

// Builds text that is often malformed. Repeated tokens make 0 and 1 more frequent, so that some
// matrices stay usable, and the comma and semicolon among the separators can produce strays.
std::string randomText(std::mt19937& random, std::int32_t size) {
  static const std::vector<std::string> tokens = {"0",           "0",           "0",          "1", "1", "2",
                                                  "-1",          "+1",          "01",         "x", ",", "-",
                                                  "99999999999", "-2147483648", "2147483647", "-0"};
  static const std::vector<std::string> separators = {" ", " ", " ", ",", "\n", "\r\n", "\t", "  ", ";"};
  std::string text;
  // Gives from two tokens too few to two too many, so short and overlong files both occur. The
  // remainder is cast before the subtraction to keep it signed: size 1 can give -1, for which the
  // loop does not run and the text is empty.
  const auto count = static_cast<int>(size * size) + static_cast<int>(random() % 5) - 2;
  for (int k = 0; k < count; ++k) {
    text += tokens[random() % tokens.size()];
    text += separators[random() % separators.size()];
  }
  return text;
}

// Nothing here restates the pass: the cells come from the plain reading, and
// every problem kept must be one those cells show, at a place that shows it.
TEST(LocateProblems, AgreesWithTheReadingRules) {
  // The fixed seed, with plain remainders instead of library distributions, yields the same texts
  // on every run, so the round number in a failure is enough to find the case again.
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const auto size = static_cast<std::int32_t>(1 + random() % 5);
    const std::string text = randomText(random, size);
    const std::string name = "round " + std::to_string(round) + ": [" + text + "]";
    const auto count = static_cast<std::size_t>(size * size);
    const test::ReadResult literal = test::literalRead(text, count);
    const MatrixFindings findings = locate(text, size);
    const bool usable = literal.status == MatrixRead::Complete && test::literalCheck(literal.cells, size);
    ASSERT_EQ(findings.shortOfNumbers, literal.status == MatrixRead::Short) << name;
    // Holds in both directions: a refusal must be counted exactly when the plain reading is
    // incomplete or its cells fail the check.
    ASSERT_EQ(findings.refusals == 0, usable) << name;
    std::set<std::uint64_t> pairs;
    for (const MatrixProblem& p : findings.shown) {
      expectPlaceFits(text, p, name);
      if (p.kind == ProblemKind::Asymmetric) {
        const auto n = static_cast<std::uint64_t>(size);
        EXPECT_EQ(p.otherCell, (p.cell % n) * n + p.cell / n) << name;
        EXPECT_EQ(p.value, literal.cells[static_cast<std::size_t>(p.cell)]) << name;
        EXPECT_EQ(p.otherValue, literal.cells[static_cast<std::size_t>(p.otherCell)]) << name;
        pairs.insert(p.cell);
      } else if (p.kind != ProblemKind::StrayCharacter && p.kind != ProblemKind::LoneSign &&
                 p.kind != ProblemKind::LineCount) {
        expectValueProblemFits(literal.cells, size, p, name);
      }
    }
    // The full set of pairs can be compared only if no problem was cut from `shown` and all cells
    // were filled. Otherwise a missing pair would prove nothing.
    if (literal.status == MatrixRead::Complete && findings.errors + findings.warnings <= kShownProblems) {
      std::set<std::uint64_t> differing;
      const auto n = static_cast<std::size_t>(size);
      for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t r = c + 1; r < n; ++r) {
          // Walks only the cells above the diagonal, because a pair is reported once, under its
          // entry with the lower cell number.
          if (literal.cells[c * n + r] != literal.cells[r * n + c]) differing.insert(c * n + r);
        }
      }
      EXPECT_EQ(pairs, differing) << name;
    }
  }
}

// A file larger than the pass's chunk, with a number that straddles two
// chunks and a pair far enough on that finding its first entry again starts
// from a later mark.
TEST(LocateProblems, AcrossChunksAndMarks) {
  const std::size_t size = 400;
  std::vector<std::string> lines(size);
  // Makes the matrix of a path: each point is linked to the one before and the one after, so it is
  // symmetric until the two edits below.
  for (std::size_t point = 0; point < size; ++point) {
    for (std::size_t other = 0; other < size; ++other) {
      lines[point] += (other == point + 1 || other + 1 == point) ? "1" : "0";
      lines[point] += other + 1 < size ? " " : "\n";
    }
  }
  // Number k of a line starts at byte offset 2 * (k - 1), so offset 780 is number 391, in column
  // 781.
  lines[350][2 * 390] = '1';  // line 351, number 391; line 391 says 0
  // Lines are 800 bytes: the first chunk ends at byte 544 of line 328, inside
  // this number, which stands for number 263 of that line.
  lines[327].replace(524, 1, "00000000000000000000000099999999999");
  std::string text;
  for (const std::string& line : lines) text += line;
  const MatrixFindings findings = locate(text, static_cast<std::int32_t>(size));
  const std::vector<std::string> expected = {"263:655 pair 328:525", "328:525 overflow",
                                             "351:781 pair 391:701"};
  EXPECT_EQ(summary(findings), expected);
  for (const MatrixProblem& p : findings.shown) expectPlaceFits(text, p, "large");
}

// A symmetric matrix of 0s and 1s in the usual layout, large enough for runs
// of 32 numbers, with a few faults of every kind placed anywhere: the
// shortcut over plain runs must find exactly what the number-by-number pass
// finds, places, values and counts alike.
std::string usualTextWithFaults(std::mt19937& random, std::size_t size) {
  std::vector<std::string> cells(size * size, "0");
  for (std::size_t a = 0; a < size; ++a) {
    for (std::size_t b = a + 1; b < size; ++b) {
      if (random() % 5 == 0) cells[a * size + b] = cells[b * size + a] = "1";
    }
  }
  // Some faults change only a value, while others shift all later cells: "1 1" adds a number, the
  // empty string removes one, and "0,," adds a stray that fills a cell.
  static const char* const faults[] = {"1", "0", "2", "x", "-1", "-3", "99999999999", "1 1", "", "0,,"};
  // Up to five faults are drawn. They may fall on the same cell or repeat the value already there,
  // so some texts stay faultless.
  for (std::size_t k = random() % 6; k > 0; --k) cells[random() % cells.size()] = faults[random() % 10];
  const bool crlf = random() % 2 == 0;
  std::string text;
  for (std::size_t line = 0; line < size; ++line) {
    for (std::size_t k = 0; k < size; ++k) {
      text.append(cells[line * size + k]);
      if (k + 1 < size) {
        text.push_back(' ');
      } else {
        text.append(crlf ? "\r\n" : "\n", crlf ? 2 : 1);
      }
    }
  }
  return text;
}

TEST(LocateProblems, RunsOfPlainCellsTakenTogetherFindWhatTheOneByOnePassFinds) {
  std::mt19937 random(2026);
  for (int round = 0; round < 300; ++round) {
    // Sizes run from 30 to 169, so some lines are shorter than one run of 32 and others hold
    // several with a remainder.
    const auto size = static_cast<std::int32_t>(30 + random() % 140);
    const std::string text = usualTextWithFaults(random, static_cast<std::size_t>(size));
    const bool pairs = round % 4 != 0;
    const MatrixFindings fast = locate(text, size, pairs, true);
    const MatrixFindings plain = locate(text, size, pairs, false);
    const std::string name = "round " + std::to_string(round);
    // Must come before the loop below and must stop the test: equal summaries have one line per
    // problem, which guarantees that `fast.shown` is long enough to be indexed by k.
    ASSERT_EQ(summary(fast), summary(plain)) << name;
    for (std::size_t k = 0; k < plain.shown.size(); ++k) {
      EXPECT_EQ(fast.shown[k].cell, plain.shown[k].cell) << name;
      EXPECT_EQ(fast.shown[k].value, plain.shown[k].value) << name;
      EXPECT_EQ(fast.shown[k].otherValue, plain.shown[k].otherValue) << name;
    }
    // The counts also cover the problems past the display limit, which the comparisons above
    // cannot see.
    EXPECT_EQ(
        std::tie(fast.errors, fast.warnings, fast.refusals, fast.numbers, fast.strays, fast.shortOfNumbers),
        std::tie(plain.errors, plain.warnings, plain.refusals, plain.numbers, plain.strays,
                 plain.shortOfNumbers))
        << name;
  }
}

}  // namespace
}  // namespace chemins::file_checks
