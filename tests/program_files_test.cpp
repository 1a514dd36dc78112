// The program's two files read as the program reads them, for the tools: the
// defaults taken from the two files, the matrix and the names loaded as the program loads them, the
// verdict line, and where texte.txt gives points the wrong names.
#include "program_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "names_file.h"
#include "names_problems.h"
#include "support.h"

namespace chemins::file_checks {
namespace {

// The path 1-2-3-4 as a symmetric matrix: its first line has four numbers, so a size read from
// that line agrees with the size 4 that the cases below ask for.
const std::string kPath = "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n";

TEST(Defaults, SizeFromTheFirstLine) {
  // A number is a run of digits with an optional sign, and whatever else stands between numbers is
  // skipped: " -1 +2 x 3" counts 3, "0100" is one number and not four cells, and a lone "-" counts
  // for nothing.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"", 0},           {"0 1 0 0", 4}, {"0 1 0 0\r", 4}, {"0,,1", 2},    {"0100", 1},
      {" -1 +2 x 3", 3}, {"-", 0},       {"1 2 ", 2},      {"0\t1\t0", 3}, {"a b", 0},
  };
  test::ScratchDir dir;
  for (const auto& [line, size] : cases) {
    EXPECT_EQ(sizeFromLayout(line), size) << "[" << line << "]";
    // The last ending puts five numbers on a second line: a count that ran past the first line end
    // would be too high by five.
    for (const char* end : {"", "\n", "\r\n", "\n7 7 7 7 7\n"}) {
      const FirstLine first = countFirstLine(dir.write("matrice.txt", line + end));
      EXPECT_TRUE(first.opened);
      EXPECT_EQ(first.error, 0);
      EXPECT_EQ(first.numbers, size) << "[" << line << "] read from a file, then " << end;
    }
  }
  // The flag is what tells a missing file from an empty first line, which also counts 0 numbers.
  EXPECT_FALSE(countFirstLine(dir.path + "/missing").opened);
}

TEST(Defaults, WidthFromTheFirstRecord) {
  // The width is the index of the name's last byte, one less than its length: "Alfa" gives 3 and
  // an empty record -1. A CR is dropped only just before a LF, so "A\r" is two bytes and gives 1.
  // Trailing blanks belong to the name: "Paris" and four blanks make nine bytes, hence 8.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"", -1},    {"\n", -1}, {"\r\n", -1},  {"Alfa\r\nBrav", 3},  {"Alfa\nBrav\n", 3},
      {"Alfa", 3}, {"A\r", 1}, {"A\rB\n", 2}, {"Paris    \r\n", 8},
  };
  test::ScratchDir dir;
  for (const auto& [start, width] : cases) {
    EXPECT_EQ(widthFromRecords(start), width) << "[" << start << "]";
    EXPECT_EQ(widthOfFile(dir.write("texte.txt", start)), width) << "[" << start << "] read from a file";
  }
  // The first line is measured to its end however long it is, and no upper limit on the width is
  // applied at this stage.
  const std::string longLine(100000, 'a');
  EXPECT_EQ(widthOfFile(dir.write("long", longLine + "\r\nb\n")), 99999);
  EXPECT_EQ(widthOfFile(dir.path + "/missing"), -1);
  const test::Fifo fifo(dir.path + "/fifo");
  EXPECT_EQ(widthOfFile(fifo.path), -1);  // refused before it is opened: no writer, no wait
}

TEST(Defaults, FirstLineOfAFile) {
  test::ScratchDir dir;
  const std::string longLine(10000, '7');
  EXPECT_EQ(firstLineOf(dir.write("crlf", "0 1\r\n1 0\r\n")), "0 1");
  EXPECT_EQ(firstLineOf(dir.write("open", "0 1")), "0 1");
  // An empty file has a first line, the empty one; no value at all is kept for a file that cannot
  // be read.
  EXPECT_EQ(firstLineOf(dir.write("empty", "")), "");
  EXPECT_EQ(firstLineOf(dir.write("long", longLine + "\n1\n")), longLine);
  EXPECT_EQ(firstLineOf(dir.path + "/missing"), std::nullopt);
  // A folder can be opened for reading on Linux and fails only when read, so a successful open is
  // not enough to give a line.
  ASSERT_TRUE(std::filesystem::create_directory(dir.path + "/folder"));
  EXPECT_EQ(firstLineOf(dir.path + "/folder"), std::nullopt);
}

// With no value in matrix, no matrice.txt is written; size is the number of points asked for,
// whatever the text holds.
struct LoadCase {
  const char* name;
  std::optional<std::string> matrix;
  std::int32_t size;
  MatrixVerdict verdict;
  std::string line;
};

TEST(LoadMatrix, VerdictsAndTheirLines) {
  const std::vector<LoadCase> cases = {
      {"usable", kPath, 4, MatrixVerdict::Usable, "matrice.txt : utilisable, taille 4"},
      {"not symmetric", "0 1\n0 0\n", 2, MatrixVerdict::Unusable,
       "matrice.txt : non utilisable, 1 problème (taille 2)"},
      {"short", "0 1\n1", 2, MatrixVerdict::Unusable, "matrice.txt : non utilisable, 1 problème (taille 2)"},
      {"no size", kPath, 0, MatrixVerdict::Unusable, "matrice.txt : non utilisable, taille inconnue"},
      {"missing", std::nullopt, 4, MatrixVerdict::Missing, "matrice.txt : introuvable"},
      {"no memory", kPath, 2000000000, MatrixVerdict::NoMemory,
       "matrice.txt : non vérifiable, pas assez de mémoire pour 2000000000 points (le programme dirait « "
       "Memoire "
       "insuffisante, impossible »), 1 problème"},
  };
  for (const LoadCase& c : cases) {
    test::ScratchDir dir;
    if (c.matrix) dir.write("matrice.txt", *c.matrix);
    RunState state;
    // The verdict and its line come from two separate calls on the same folder, so both are
    // checked to keep them in agreement.
    EXPECT_EQ(loadMatrix(state, dir.path, c.size), c.verdict) << c.name;
    EXPECT_EQ(matrixVerdictLine(dir.path, c.size), c.line) << c.name;
  }
}

TEST(LoadMatrix, TheCellsAreTheProgramsReading) {
  test::ScratchDir dir;
  dir.write("matrice.txt", "0 1 -1\n1 0 0\n-1 0 0\n");
  RunState state;
  ASSERT_EQ(loadMatrix(state, dir.path, 3), MatrixVerdict::Usable);
  // Indices count from 0: cell (2, 0) joins points 3 and 1, for which the text gives -1. A
  // negative entry is kept as read and does not make the matrix unusable.
  EXPECT_EQ(cellAt(state, 1, 0), 1);
  EXPECT_EQ(cellAt(state, 2, 0), -1);
  EXPECT_EQ(cellAt(state, 2, 1), 0);
  // Loading must leave the state with no destination for output.
  EXPECT_EQ(state.out.file, nullptr);
  EXPECT_EQ(state.out.captured, nullptr);
}

TEST(Names, NamesAsTheProgramPrintsThem) {
  test::ScratchDir dir;
  RunState none;
  // No matrix is loaded here, so the number of points is set by hand before the names are opened.
  none.size = 4;
  EXPECT_FALSE(openNames(none, dir.path, 3));
  dir.write("texte.txt", "Alfa\nBrav\n");
  RunState state;
  state.size = 4;
  ASSERT_TRUE(openNames(state, dir.path, 3));
  EXPECT_EQ(state.nameWidth, 3);
  EXPECT_EQ(nameOf(state, 0), "Alfa");
  // At width 3 a name is four bytes and a record six, so point 2 is read from offset 6. The LF
  // records are only five bytes long, which puts that offset on the "r" of "Brav".
  EXPECT_EQ(nameOf(state, 1), "rav\n");
  EXPECT_EQ(nameOf(state, 2), "") << "past the end, not the name read before";
  // Opening again on the same state must replace the earlier width: with -1 the file still opens,
  // but the names are empty.
  EXPECT_TRUE(openNames(state, dir.path, -1));
  EXPECT_EQ(nameOf(state, 0), "");
}

std::string summary(const NamesFindings& findings) {
  std::string text = std::to_string(findings.problems) + ":";
  for (const NamesProblem& p : findings.shown) {
    // Indexed by the value of the kind, so the order must follow that of NamesProblemKind.
    static const char* const kNames[] = {"width", "misplaced", "missing", "long", "zero", "short"};
    text.append(" ").append(kNames[static_cast<int>(p.kind)]).append("@").append(placeText(p.place));
    text.append("/p").append(std::to_string(p.point + 1));
    if (p.kind == NamesProblemKind::Misplaced)
      text.append(p.lineFound ? ">" : "?").append(placeText(p.readAt));
    if (p.kind == NamesProblemKind::Missing) text.append("#").append(std::to_string(p.names));
    if (p.kind == NamesProblemKind::LongLine || p.kind == NamesProblemKind::ShortLastLine)
      text.append("=").append(std::to_string(p.bytes));
  }
  return text;
}

// The bytes may be only the start of a larger file, whose full length is then fileSize. An empty
// expected text means that only the totals are checked.
struct NamesCase {
  const char* name;
  std::string bytes;
  std::uint64_t fileSize;  // 0: the size of `bytes`
  std::int32_t size;
  std::int32_t width;
  std::string expected;
};

TEST(ExamineNames, WhereTheNamesGoWrong) {
  std::string thirty;
  for (int k = 0; k < 30; ++k) thirty += "Nom" + std::string(1, static_cast<char>('A' + k % 26)) + "\n";
  // Records take width + 3 bytes. With LF lines and width 3, point 3 starts at offset 10 but is
  // read at 12, hence 3:3; a record past the end is read at 0:0. "Bravo" and a LF also fill six
  // bytes, so the next names stay in place and only the length is reported. The zero byte needs an
  // explicit length of 12, or the text would stop there.
  const std::vector<NamesCase> cases = {
      {"CR LF records", "Alfa\r\nBrav\r\nChar\r\nDelt\r\n", 0, 4, 3, "0:"},
      {"LF records", "Alfa\nBrav\nChar\nDelt\n", 0, 4, 3,
       "3: misplaced@2:1/p2>2:2 misplaced@3:1/p3>3:3 misplaced@4:1/p4>4:4"},
      {"two records for four points", "Alfa\r\nBrav\r\n", 0, 4, 3, "1: missing@3:1/p3#2"},
      {"no line end at the end", "Alfa\r\nBrav", 0, 4, 3, "1: missing@2:5/p3#2"},
      {"empty file", "", 0, 2, 3, "1: missing@1:1/p2#0"},
      {"record past the end", "A\r\nB\r\n", 0, 2, 10, "1: misplaced@2:1/p2>0:0"},
      {"a long line beyond the bytes given", "AlfaXXXXXXX", 20, 2, 3,
       "2: long@1:5/p1=0 misplaced@1:7/p2?1:7"},
      {"last record short", "Alfa\r\nBrav\r\nChar\r\nDel\r\n", 0, 4, 3, "1: short@4:4/p4=3"},
      {"last record short, no line end", "Alfa\r\nBrav\r\nChar\r\nDel", 0, 4, 3, "0:"},
      {"longer lines ended by LF", "Alfa\r\nBravo\nCharl\nDelta\n", 0, 4, 3,
       "3: long@2:5/p2=5 long@3:5/p3=5 long@4:5/p4=5"},
      {"first line longer than the width", "Alfa\r\nBr\r\n", 0, 2, 1,
       "2: long@1:3/p1=4 misplaced@2:1/p2>1:5"},
      {"zero byte in a name", std::string("Alfa\r\nB\0av\r\n", 12), 0, 2, 3, "1: zero@2:2/p2"},
      {"a long line shifts the next", "Alfa\r\nBravo\r\nChar\r\n", 0, 3, 3,
       "2: long@2:5/p2=5 misplaced@3:1/p3>2:7"},
      {"width out of range", "Alfa\r\n", 0, 2, 999, "1: width@1:1/p1"},
      {"more than twenty", thirty, 0, 30, 3, ""},
  };
  for (const NamesCase& c : cases) {
    const NamesFindings findings =
        examineNames(c.bytes, c.fileSize == 0 ? c.bytes.size() : c.fileSize, c.size, c.width);
    if (c.expected.empty()) {
      // Of thirty five-byte lines read every six bytes, only the first is in place. The other 29
      // are all counted, even those read past the end, while the list stops at its limit.
      EXPECT_EQ(findings.problems, 29u) << c.name;
      EXPECT_EQ(findings.shown.size(), kShownProblems) << c.name;
    } else {
      EXPECT_EQ(summary(findings), c.expected) << c.name;
    }
  }
}

TEST(ExamineNames, WordsOfAShiftedName) {
  std::string bytes = "Alfa\nBrav\nChar\nDelt\n";
  RunState names;
  names.size = 4;
  names.nameWidth = 3;
  names.namesFile.stream.reset(test::readStream(bytes));
  // Size, width and stream must be set before the records are loaded; the message quotes the name
  // from this state, whereas the places come from examineNames.
  chemins::loadNameRecords(names);
  const std::vector<std::string> lines =
      namesProblemLines(examineNames(bytes, bytes.size(), 4, 3), names, WidthOrigin::Option);
  ASSERT_EQ(lines.size(), 3u);
  // Point 2 starts at offset 5 and is read from offset 6, so its first letter is lost and the line
  // end is taken into the name.
  EXPECT_EQ(
      lines[0],
      "texte.txt:2:1 : le nom du point 2 commence ici, mais le programme le lit à partir de 2:2 (largeur 3 : "
      "chaque ligne doit faire 6 octets, 4 octets de nom puis CR LF) : il lira « rav » suivi d'un saut de "
      "ligne");
}

TEST(QuotedName, StaysOnOneLineAndInUtf8) {
  // Only a final LF is told in words; one inside the name is escaped. Valid UTF-8 stays as it is,
  // but each byte of a truncated, overlong, surrogate or out-of-range sequence is escaped alone,
  // as are control characters, which a terminal might obey. "Orléans" is split in the source
  // because the "a" after \xA9 would be read as another hexadecimal digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Alfa", "« Alfa »"},
      {"rav\n", "« rav » suivi d'un saut de ligne"},
      {"a\rb\tc", "« a\\rb\\tc »"},
      {"Orl\xC3\xA9"
       "ans",
       "« Orl\xC3\xA9"
       "ans »"},
      {"\xC3", "« \\xC3 »"},
      {"\xE2\x82", "« \\xE2\\x82 »"},
      {"a\nb\n", "« a\\nb » suivi d'un saut de ligne"},
      {"overlong \xC0\xAF", "« overlong \\xC0\\xAF »"},
      {"\xE0\x80\xAF", "« \\xE0\\x80\\xAF »"},
      {"surrogate \xED\xA0\x80", "« surrogate \\xED\\xA0\\x80 »"},
      {"beyond \xF4\x90\x80\x80", "« beyond \\xF4\\x90\\x80\\x80 »"},
      {"\x1B[2J", "« \\x1B[2J »"},
  };
  for (const auto& [name, quoted] : cases) {
    EXPECT_EQ(quotedName(name), quoted) << name;
  }
}

}  // namespace
}  // namespace chemins::file_checks
