/*
 * Checks how names are cut out of a names file and printed on the edge lines. The name of point p,
 * counted from 0, starts at byte p * (width + 3) and takes at most width + 1 characters, ending
 * early just after a line feed, with a CR LF pair read as one line feed. Each check prepares a
 * RunState, sets its width and stream, loads the records, prints, and flushes before comparing,
 * because printed text waits in the output's buffer. Some checks run a whole search and others
 * print a single name. The last one compares random files with a separate literal reading.
 */
#include "names_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "edge_report.h"
#include "support.h"

namespace chemins {
namespace {

// Loads `names` (or no file at all) for `size` points read with `width`.
void openNames(RunState& state, std::string& names, std::optional<std::int32_t> width) {
  // The width has to be set before the load, which works out from it how many bytes to read. An
  // absent width becomes -1, which gives empty names even over a complete file.
  state.nameWidth = width.value_or(-1);
  state.namesFile.stream.reset(test::readStream(names));
  loadNameRecords(state);
}

std::string namedPathOutput(std::optional<std::string> names, std::int32_t width) {
  RunState state;
  std::string captured;
  test::prepareState(state, captured, 4, test::matrixOf(4, {{1, 2}, {2, 3}, {3, 4}}));
  std::string bytes = names.value_or("");
  // No file and an empty file are different cases: the first loads with no stream opened here, the
  // second opens one over zero bytes. Both keep the caller's width, so a valid width alone cannot
  // explain the empty names.
  if (names) {
    openNames(state, bytes, width);
  } else {
    state.nameWidth = width;
    loadNameRecords(state);
  }
  printSearch(state, EdgeForm::Named);
  flushOutput(state.out);
  return captured;
}

struct NamedCase {
  const char* name;
  std::optional<std::string> names;
  std::int32_t width;
  std::string expected;
};

// One line for each of the three edges of the path 1-2-3-4, with nothing on either side of the
// arrow.
const std::string kEmptyNames = " => \t\t\n => \t\t\n => \t\t\n";

TEST(NamedReport, PathWithNames) {
  const std::string wide(999, 'W');
  // With width 3 records start at bytes 0, 6, 12 and 18. LF-only lines take 5 bytes, so the record
  // at 6 begins at the "r" of "Brav" and its name runs through the line feed: "rav\n". Width 998
  // is the largest accepted, giving names of 999 bytes; -1 and 999 fall outside and empty every
  // name.
  const std::vector<NamedCase> cases = {
      {"CR LF records", "Alfa\r\nBrav\r\nChar\r\nDelt\r\n", 3,
       "Alfa => Brav\t\t\nBrav => Char\t\t\nChar => Delt\t\t\n"},
      {"LF records fall one byte short", "Alfa\nBrav\nChar\nDelt\n", 3,
       "Alfa => rav\n\t\t\nrav\n => ar\n\t\t\nar\n => t\n\t\t\n"},
      {"only two records", "Alfa\r\nBrav\r\n", 3, "Alfa => Brav\t\t\nBrav => \t\t\n => \t\t\n"},
      {"width 0", "A\r\nB\r\nC\r\nD\r\n", 0, "A => B\t\t\nB => C\t\t\nC => D\t\t\n"},
      {"width 998", wide + "\r\n" + wide + "\r\n" + wide + "\r\n" + wide + "\r\n", 998,
       wide + " => " + wide + "\t\t\n" + wide + " => " + wide + "\t\t\n" + wide + " => " + wide + "\t\t\n"},
      {"width -1", "Alfa\r\nBrav\r\nChar\r\nDelt\r\n", -1, kEmptyNames},
      {"width 999", "Alfa\r\nBrav\r\nChar\r\nDelt\r\n", 999, kEmptyNames},
      {"no names file", std::nullopt, 3, kEmptyNames},
      {"empty names file", "", 3, kEmptyNames},
      {"CR inside a name", "A\rfa\r\nBrav\r\nChar\r\nDelt\r\n", 3,
       "A\rfa => Brav\t\t\nBrav => Char\t\t\nChar => Delt\t\t\n"},
      {"zero byte inside a name", std::string("Al\0a\r\nBrav\r\nC\0ar\r\nDelt\r\n", 24), 3,
       "Al => Brav\t\t\nBrav => C\t\t\nC => Delt\t\t\n"},
  };
  for (const NamedCase& c : cases) {
    EXPECT_EQ(namedPathOutput(c.names, c.width), c.expected) << c.name;
  }
}

// A names file whose read fails part-way gives no names at all, as one that
// cannot be read from the start: never the first names and then empty ones.
TEST(NamedReport, AReadErrorPartWayLeavesEveryNameEmpty) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a stream whose reads fail, made with fopencookie (POSIX)";
#else
  // Four points at width 3 need 3 * 6 + 5 = 23 bytes, so a failure after 22 hits the last byte
  // wanted. A failure after 12 comes when two records are already whole, and these must be dropped
  // too.
  for (const std::size_t failAt : {std::size_t{0}, std::size_t{3}, std::size_t{12}, std::size_t{22}}) {
    RunState state;
    std::string captured;
    test::prepareState(state, captured, 4, test::matrixOf(4, {{1, 2}, {2, 3}, {3, 4}}));
    test::FailingBytes source{"Alfa\r\nBrav\r\nChar\r\nDelt\r\n", failAt, EIO};
    state.nameWidth = 3;
    state.namesFile.stream.reset(test::failingStream(source));
    // A failed read still returns true: the run goes on, with empty names.
    EXPECT_TRUE(loadNameRecords(state));
    printSearch(state, EdgeForm::Named);
    flushOutput(state.out);
    EXPECT_EQ(captured, kEmptyNames) << "read error after " << failAt << " bytes";
  }
#endif
}

struct LookupCase {
  const char* name;
  std::string names;
  std::int32_t width;
  std::int32_t point;
  std::string expected;
};

// The name of `point` exactly as the named form prints it.
std::string printed(RunState& state, std::string& captured, std::int32_t point) {
  // Flushing before the clear pushes out anything still buffered, so that captured ends up holding
  // this name alone.
  flushOutput(state.out);
  captured.clear();
  Printer printer = printerOf(state.out, EdgeForm::Named, namesOf(state), state.size);
  printName(printer, point);
  flushOutput(state.out);
  return captured;
}

TEST(PrintName, Records) {
  const std::vector<LookupCase> cases = {
      {"whole record", "Alfa\r\nBrav\r\n", 3, 1, "Brav"},
      {"CR LF folds into the name's line feed", "Alf\r\nBra\r\n", 3, 0, "Alf\n"},
      {"record starting on the LF of a CR LF pair", "AlfaX\r\nBravo\r\n", 3, 1, "\n"},
      {"record starting on the CR of a CR LF pair", "AlfaXYZBravo\r\nxyz", 3, 2, "\n"},
      {"lone CR stays", "A\rB\rC\r", 3, 0, "A\rB\r"},
      {"CR at the end of the file stays", "Alf\r", 3, 0, "Alf\r"},
      {"CR CR LF keeps the first CR", "Al\r\r\nxx", 3, 0, "Al\r\n"},
      {"last point reads up to its final CR LF", "AlfaX\r\nBra\r\n", 3, 1, "\n"},
      {"bytes beyond the pitch belong to the next record", "Alfabet\r\nzz", 1, 1, "be"},
      {"a zero byte ends the printed name", std::string("Al\0a\r\n", 6), 3, 0, "Al"},
      {"record beyond the end of the file prints nothing", "Alfa\r\n", 3, 3, ""},
  };
  for (const LookupCase& c : cases) {
    RunState state;
    std::string captured;
    // The matrix has point + 1 points, which makes the tested point the last record, where the
    // load stops. Its edges do not matter, since no search is run.
    test::prepareState(state, captured, c.point + 1,
                       std::vector<std::int32_t>(static_cast<std::size_t>((c.point + 1) * (c.point + 1)), 0));
    std::string bytes = c.names;
    openNames(state, bytes, c.width);
    EXPECT_EQ(printed(state, captured, c.point), c.expected) << c.name;
  }
}

// A names file much longer than its records: only the reachable prefix is
// loaded, the last record's name and the byte after it.
TEST(PrintName, LoadsOnlyTheBytesRecordsCanReach) {
  RunState state;
  std::string captured;
  test::prepareState(state, captured, 2, std::vector<std::int32_t>(4, 0));
  std::string bytes = "Alfa\r\nBrav\r\n" + std::string(100000, 'x');
  openNames(state, bytes, 3);
  // The second record starts at 6, its name takes 3 + 1 bytes, and one more byte tells whether a
  // final CR is followed by LF: 11 in all.
  EXPECT_EQ(state.namesFile.bytes.size(), 6u + 3u + 2u);
  EXPECT_EQ(printed(state, captured, 1), "Brav");
}

std::string printedName(const std::string& names, std::int32_t width, std::int32_t point) {
  // The literal reading may hold a zero byte, while the printed name stops before the first one;
  // without a zero, find gives npos and the whole name is kept.
  const std::string name = test::literalName(names, width, point, "");
  return name.substr(0, name.find('\0'));
}

// The named form prints straight from the loaded bytes: on random names files
// and widths it must print what the literal line read of each record gives.
TEST(NamedReport, MatchesTheLiteralReadOnRandomFiles) {
  // The fixed seed gives the same files and widths on each run, so a failing round can be
  // repeated.
  std::mt19937 random(4242);
  static const std::string pieces[] = {
      "\r\n", "\n", "\r", std::string(1, '\0'), "Alfa", "Bravo-Charlie-Delta", "x"};
  const auto path = test::matrixOf(6, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}});
  for (int round = 0; round < 500; ++round) {
    // The length bound is drawn afresh before each piece, which favours short files; many records
    // then start past the end or are cut by it.
    std::string names;
    while (names.size() < random() % 300) names += pieces[random() % 7];
    const auto width = static_cast<std::int32_t>(random() % 40);
    RunState state;
    std::string captured;
    test::prepareState(state, captured, 6, path);
    std::string bytes = names;
    openNames(state, bytes, width);
    printSearch(state, EdgeForm::Named);
    flushOutput(state.out);
    std::string expected;
    // The edges above count points from 1 and the names from 0, so edge {1, 2} prints names 0 and
    // 1.
    for (int point = 0; point < 5; ++point) {
      expected += printedName(names, width, point) + " => " + printedName(names, width, point + 1) + "\t\t\n";
    }
    ASSERT_EQ(captured, expected) << "width " << width << ", names " << names;
  }
}

}  // namespace
}  // namespace chemins
