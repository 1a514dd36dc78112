#include "layered_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "edge_report.h"
#include "support.h"

namespace chemins {
namespace {

using test::Edge;
using test::Line;
using test::matrixOf;
using test::numberedLines;
using test::searchOutput;

// Point 1 joined to a first group, each group joined wholly to the next, and
// the last point joined to the last group. Points 2 onwards, group by group.
std::vector<Edge> layeredEdges(int group, int groups) {
  std::vector<Edge> edges;
  auto member = [&](int g, int k) { return 2 + g * group + k; };
  const int last = 2 + group * groups;
  for (int k = 0; k < group; ++k) {
    edges.push_back({1, member(0, k)});
    edges.push_back({member(groups - 1, k), last});
  }
  for (int g = 0; g + 1 < groups; ++g) {
    for (int a = 0; a < group; ++a) {
      for (int b = 0; b < group; ++b) edges.push_back({member(g, a), member(g + 1, b)});
    }
  }
  return edges;
}

// The lines of the layered graph while its counts stay below the ceiling:
// first the edges from point 1, then group to group, destination first.
std::vector<Line> layeredLines(int group, int fullLines) {
  std::vector<Line> lines(1);
  for (int k = 0; k < group; ++k) lines[0].push_back({1, 2 + k});
  for (int g = 1; g < fullLines; ++g) {
    Line line;
    for (int b = 0; b < group; ++b) {
      for (int a = 0; a < group; ++a) line.push_back({2 + (g - 1) * group + a, 2 + g * group + b});
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<Line> withEmptyLines(std::vector<Line> lines, int empty) {
  lines.insert(lines.end(), static_cast<std::size_t>(empty), Line{});
  return lines;
}

struct SearchCase {
  const char* name;
  int size;
  std::vector<Edge> edges;
  std::string expected;
};

TEST(SearchLayers, Examples) {
  const std::vector<SearchCase> cases = {
      {"path 1-2-3-4", 4, {{1, 2}, {2, 3}, {3, 4}}, numberedLines({{{1, 2}}, {{2, 3}}, {{3, 4}}})},
      {"diamond then tail",
       5,
       {{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}},
       numberedLines({{{1, 2}, {1, 3}}, {{2, 4}, {3, 4}}, {{4, 5}}})},
      {"triangle with tail, stops after an even layer",
       4,
       {{1, 2}, {1, 3}, {2, 3}, {3, 4}},
       numberedLines({{{1, 2}, {1, 3}}, {{3, 2}, {2, 3}, {3, 4}}})},
      {"stops without an edge into the last point",
       5,
       {{1, 2}, {1, 3}, {2, 4}, {2, 5}, {3, 5}},
       numberedLines({{{1, 2}, {1, 3}}, {{2, 4}}})},
      {"edge printed in two layers",
       5,
       {{1, 2}, {2, 3}, {3, 1}, {2, 4}, {4, 5}},
       numberedLines({{{1, 2}, {1, 3}}, {{3, 2}, {2, 3}, {2, 4}}, {{2, 4}, {4, 5}}})},
      {"pair joined by -1", 2, {{1, 2, -1}}, numberedLines({{}})},
      // Point 1 is marked at layer 3 (count 2, the smallest) and is a marked
      // source at layer 4, where it must still give no edge into 2 and 3
      // (count 6 each); the -1 entry keeps the counts of 4 to 7 from being
      // marked and the last point's count nonzero only at layer 4.
      {"point 1 marked at an odd layer is no source at the next",
       7,
       {{1, 2}, {1, 3}, {2, 3}, {1, 4, -1}, {4, 5}, {5, 6}, {6, 7}},
       numberedLines({{{1, 2}, {1, 3}}, {{3, 2}, {2, 3}}, {{2, 1}, {3, 1}}, {}})},
      {"groups of 10: counts equal to the ceiling are marked", 72, layeredEdges(10, 7),
       numberedLines(withEmptyLines(layeredLines(10, 7), 1))},
      {"groups of 11: counts above the ceiling", 79, layeredEdges(11, 7),
       numberedLines(withEmptyLines(layeredLines(11, 6), 2))},
      {"groups of 11, 9 groups: a wrapped negative count stops", 101, layeredEdges(11, 9),
       numberedLines(withEmptyLines(layeredLines(11, 6), 4))},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(searchOutput(c.size, matrixOf(c.size, c.edges)), c.expected) << c.name;
    EXPECT_EQ(test::literalSearch(c.size, matrixOf(c.size, c.edges)), c.expected) << c.name;
  }
}

TEST(SearchLayers, EndsWhenTheLastPointCanNeverBeReached) {
  const std::string never = " jamais atteint, compte toujours nul";
  const std::vector<SearchCase> cases = {
      {"no walk to the last point", 3, {{1, 2}}, "Point 3 inaccessible depuis le point 1"},
      {"single point", 1, {}, "Point 1 inaccessible depuis le point 1"},
      {"isolated start", 4, {{2, 3}, {3, 4}}, "Point 4 inaccessible depuis le point 1"},
      {"counts cancel through a negative entry",
       4,
       {{1, 2}, {1, 3}, {2, 4}, {3, 4, -1}},
       numberedLines({{{1, 2}, {1, 3}}, {}, {}}) + "Point 4" + never},
      {"counts wrap to zero",
       4,
       {{1, 2, -65536}, {2, 4, -65536}},
       numberedLines({{}, {}}) + "Point 4" + never},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(searchOutput(c.size, matrixOf(c.size, c.edges)), c.expected) << c.name;
  }
}

// Every count after k layers is a multiple of 2^(k div 2): a walk doubles its
// count only on the steps that go into a group of two. All counts wrap to zero
// at layer 64, and the message follows that layer's line.
TEST(SearchLayers, GroupsOfTwoWrapToZeroAtLayer64) {
  const auto cells = matrixOf(82, layeredEdges(2, 40));
  const std::string output = searchOutput(82, cells);
  const std::string message = "Point 82 jamais atteint, compte toujours nul";
  ASSERT_GE(output.size(), message.size());
  EXPECT_EQ(output.substr(output.size() - message.size()), message);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 64);
  EXPECT_EQ(output.substr(0, 41), "Point 1 => Point 2\t\tPoint 1 => Point 3\t\t\n");
  EXPECT_EQ(output, test::literalSearch(82, cells));
}

TEST(SearchLayers, AnswersOtherThanZeroAndOnePrintOnlyLineFeeds) {
  const auto path = matrixOf(4, {{1, 2}, {2, 3}, {3, 4}});
  for (int answer : {2, -1, 7}) {
    EXPECT_EQ(searchOutput(4, path, answer), "\n\n\n") << answer;
  }
}

// The search is only ever given checked matrices, but a point whose column is
// empty must not send the look along its column past its bits: here point 2
// is reached from point 1 while its own column says nothing of point 1.
TEST(SearchLayers, AMarkedPointWithAnEmptyColumnIsLookedAlongSafely) {
  EXPECT_EQ(test::searchOutput(2, {0, 1, 0, 0}), "\n");
  EXPECT_EQ(test::searchOutput(130,
                               [] {
                                 std::vector<std::int32_t> cells(130 * 130, 0);
                                 cells[129] = 1;
                                 return cells;
                               }()),
            "\n");
}

// What a sink is handed, in order: "e<layer>:<source>-<destination>" per edge
// (points from 1), "|<layer>" per layer's end, then how the search ended.
struct Transcript {
  std::int64_t stopAfter = 0;  // the layer after which it asks to stop; 0 never
  std::string text;
  void edge(std::int32_t source, std::int32_t destination, std::int64_t layer) {
    text.append("e").append(std::to_string(layer)).append(":").append(std::to_string(source + 1));
    text.append("-").append(std::to_string(destination + 1)).append(" ");
  }
  bool layerEnded(std::int64_t layer) {
    text.append("|").append(std::to_string(layer)).append(" ");
    return layer != stopAfter;
  }
  void searchEnded(const SearchEnd& end) {
    static const char* const kinds[] = {"reached", "unreachable", "never", "stopped"};
    text.append("end ")
        .append(kinds[static_cast<int>(end.kind)])
        .append(" ")
        .append(std::to_string(end.layers));
  }
};

TEST(SearchLayers, ASinkSeesEachEdgeWithItsLayerAndMayStopTheSearch) {
  const std::vector<Edge> twice = {{1, 2}, {2, 3}, {3, 1}, {2, 4}, {4, 5}};
  const std::vector<Edge> cancel = {{1, 2}, {1, 3}, {2, 4}, {3, 4, -1}};
  const std::string firstTwo = "e1:1-2 e1:1-3 |1 e2:3-2 e2:2-3 e2:2-4 |2 ";
  struct Case {
    const char* name;
    int size;
    std::vector<Edge> edges;
    std::int64_t stopAfter;
    std::string expected;
  };
  const Case cases[] = {
      {"to the end", 5, twice, 0, firstTwo + "e3:2-4 e3:4-5 |3 end reached 3"},
      {"stopped after layer 2", 5, twice, 2, firstTwo + "end stopped 2"},
      {"the last point reached outweighs a stop", 5, twice, 3, firstTwo + "e3:2-4 e3:4-5 |3 end reached 3"},
      {"no walk to the last point", 3, {{1, 2}}, 1, "end unreachable 0"},
      {"never reached outweighs a stop", 4, cancel, 3, "e1:1-2 e1:1-3 |1 |2 |3 end never 3"},
  };
  for (const Case& c : cases) {
    RunState state;
    std::string captured;
    test::prepareState(state, captured, c.size, matrixOf(c.size, c.edges));
    Transcript transcript{c.stopAfter, {}};
    const SearchEnd end = searchLayers(state.storage, searchOptions(state), sinkOf(transcript));
    EXPECT_EQ(transcript.text, c.expected) << c.name;
    EXPECT_EQ(std::to_string(end.layers), c.expected.substr(c.expected.rfind(' ') + 1)) << c.name;
    flushOutput(state.out);
    EXPECT_EQ(captured, "") << c.name;
  }
}

TEST(EdgeReport, NumbersInPlainDecimal) {
  struct Case {
    std::int32_t source, destination;
    const char* text;
  };
  const Case cases[] = {{0, 1, "Point 1 => Point 2\t\t"},
                        {9, 10, "Point 10 => Point 11\t\t"},
                        {2147483646, 99, "Point 2147483647 => Point 100\t\t"}};
  for (const Case& c : cases) {
    std::string captured;
    Output out;
    out.captured = &captured;
    Printer printer = printerOf(out, EdgeForm::Numbered);
    const SearchSink sink = printerSink(printer);
    sink.edge(sink.context, c.source, c.destination, 1);
    EXPECT_TRUE(sink.layerEnded(sink.context, 1));
    flushOutput(out);
    EXPECT_EQ(captured, std::string(c.text) + "\n");
  }
}

// Long runs of numbered edges as a search hands them over (grouped by
// destination, the sources ascending and coming back for each, a later layer
// starting low again), and as no search does (every edge a new destination,
// sources leaping past the kept ones and up to ten digits): the same text
// from a printer that keeps the sources' texts for every point, for a few of
// them, or for none, as the plain decimal numbers give it, across many of the
// Output's buffers.
TEST(EdgeReport, KeptTextsPrintWhatPlainNumbersGive) {
  std::mt19937 random(2027);
  std::vector<std::pair<std::int32_t, std::int32_t>> edges;
  for (std::int32_t layer = 0; layer < 3; ++layer) {
    for (std::int32_t destination = 1 + layer; destination < 3000; destination += 1 + layer * 3) {
      for (std::int32_t source = layer; source < 3000;
           source += 2 + static_cast<std::int32_t>(random() % 40)) {
        edges.emplace_back(source, destination);
      }
    }
  }
  for (int k = 0; k < 20000; ++k) {
    const auto wide = static_cast<std::int32_t>(random() >> 1);
    edges.emplace_back(k % 7 == 0 ? wide : static_cast<std::int32_t>(random() % 5000), wide % 5000);
  }
  edges.emplace_back(99999999, 99999999);
  edges.emplace_back(99999998, 99999999);
  std::string expected;
  for (const auto& [source, destination] : edges) {
    expected += "Point " + std::to_string(std::int64_t{source} + 1) + " => Point " +
                std::to_string(std::int64_t{destination} + 1) + "\t\t";
  }
  for (const std::int32_t points : {0, 1, 1000, 3000, 2147483647}) {
    std::string captured;
    Output out;
    out.captured = &captured;
    Printer printer = printerOf(out, EdgeForm::Numbered, {}, points);
    const SearchSink sink = printerSink(printer);
    for (const auto& [source, destination] : edges) sink.edge(sink.context, source, destination, 1);
    flushOutput(out);
    EXPECT_GT(captured.size(), 2 * kOutputBytes);
    EXPECT_TRUE(captured == expected) << "texts kept for " << points << " points";
  }
}

// Whole words of sources into each destination, as a large layer hands them
// over (the same destination for several words, then the next; words below,
// across and above the kept sources; single bits, the top bit, full words):
// the text of as many single edges, from every printer.
TEST(EdgeReport, WordsOfSourcesPrintAsTheirSingleEdges) {
  std::mt19937_64 random(2028);
  struct Word {
    std::size_t word;
    std::uint64_t sources;
    std::int32_t destination;
  };
  std::vector<Word> words;
  for (std::int32_t destination = 0; destination < 1000; destination += 1 + destination % 3) {
    for (auto word = static_cast<std::size_t>(destination % 5); word < 40; word += 1 + random() % 6) {
      const std::uint64_t shapes[] = {random(), random() & random(), ~std::uint64_t{0},
                                      std::uint64_t{1} << 63, std::uint64_t{1} << (random() % 64)};
      const std::uint64_t sources = shapes[random() % 5];
      if (sources != 0) words.push_back({word, sources, destination});
    }
  }
  std::string expected;
  for (const Word& w : words) {
    for (std::uint64_t bits = w.sources; bits != 0; bits &= bits - 1) {
      expected += "Point " +
                  std::to_string(w.word * 64 + static_cast<std::size_t>(std::countr_zero(bits)) + 1) +
                  " => Point " + std::to_string(w.destination + 1) + "\t\t";
    }
  }
  for (const std::int32_t points : {0, 100, 1000, 2560, 1 << 20}) {
    std::string captured;
    Output out;
    out.captured = &captured;
    Printer printer = printerOf(out, EdgeForm::Numbered, {}, points);
    const SearchSink sink = printerSink(printer);
    ASSERT_NE(sink.edgeWord, nullptr);
    for (const Word& w : words) sink.edgeWord(sink.context, w.word, w.sources, w.destination, 2);
    flushOutput(out);
    EXPECT_GT(captured.size(), 2 * kOutputBytes);
    EXPECT_TRUE(captured == expected) << "texts kept for " << points << " points";
  }
}

// A printer over an Output of its own, as the drawing tool builds one, prints
// the search as the rules do in each form, and the run's Output stays empty.
TEST(EdgeReport, APrinterOfItsOwnLeavesTheRunsOutputAlone) {
  const auto cells = matrixOf(5, {{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}});
  std::string names = "Alfa\r\nBrav\r\nChar\r\nDelt\r\nEcho\r\n";
  const std::vector<std::string> shown = {"Alfa", "Brav", "Char", "Delt", "Echo"};
  for (const std::int32_t answer : {0, 1, 2}) {
    RunState state;
    std::string runText;
    test::prepareState(state, runText, 5, cells);
    state.nameWidth = 3;
    state.namesFile.stream.reset(test::readStream(names));
    ASSERT_TRUE(loadNameRecords(state));
    std::string own;
    Output out;
    out.captured = &own;
    Printer printer = printerOf(out, edgeFormOf(answer), namesOf(state), state.size);
    searchLayers(state.storage, searchOptions(state), printerSink(printer));
    flushOutput(out);
    flushOutput(state.out);
    EXPECT_EQ(own, test::literalSearch(5, cells, answer, shown)) << "answer " << answer;
    EXPECT_EQ(runText, "") << "answer " << answer;
  }
}

// A random undirected graph: sparse (walked through the reader's list of
// nonzero cells once it is large enough) or dense, sometimes in pieces, with
// entries of 1 mostly, and at times negative ones that make counts cancel or
// wrap.
std::vector<std::int32_t> randomGraph(std::mt19937& random, std::int32_t size) {
  const auto n = static_cast<std::size_t>(size);
  std::vector<std::int32_t> cells(n * n, 0);
  const auto density = random() % 2 == 0 ? 1 + random() % 100 : 1 + random() % 4;
  const bool negatives = random() % 3 == 0;
  const std::size_t cut = random() % 4 == 0 ? random() % n : n;
  static const std::int32_t odd[] = {-1, -1, -2, -65536, -2147483647 - 1, 1, -3};
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      if ((a < cut) != (b < cut) || random() % 100 >= density) continue;
      const std::int32_t value = negatives && random() % 4 == 0 ? odd[random() % 7] : 1;
      cells[a * n + b] = cells[b * n + a] = value;
    }
  }
  return cells;
}

struct SizedGraph {
  std::int32_t size;
  std::vector<Edge> edges;
};

// Point 1 (index 0) in a triangle with points 2 and 3, which eighteen twins of
// point 1 (points 4 to 21) are joined to as well, so that the columns of 2 and
// 3 hold too many cells to be walked as links: at layer 3 point 1 and its
// twins share the smallest count, so at layer 4 the edges into points 2 and 3
// come from many marked sources, more than the column of each holds words or
// cells, and are found along that column; point 1 must still be left out. The
// way to the last point goes through an entry of -1, whose counts are never
// positive and so never marked. `isolated` points joined wholly by -3, which
// no walk reaches, make the matrix too rich in listed values for the bits.
SizedGraph twinsOfPointOne(std::int32_t isolated, std::int32_t tail) {
  std::vector<Edge> edges = {{1, 2}, {1, 3}, {2, 3}};
  for (std::int32_t twin = 4; twin <= 21; ++twin) {
    edges.push_back({twin, 2});
    edges.push_back({twin, 3});
  }
  for (std::int32_t a = 22; a < 22 + isolated; ++a) {
    for (std::int32_t b = a + 1; b < 22 + isolated; ++b) edges.push_back({a, b, -3});
  }
  const std::int32_t first = 22 + isolated;
  edges.push_back({1, first, -1});
  for (std::int32_t k = first; k < first + tail - 1; ++k) edges.push_back({k, k + 1});
  return {first + tail - 1, edges};
}

// Point 1 joined to points 2, 3, 30 and 31; point 15 joined to 2, 3 and 30,
// the last by -1: three cells, few enough for its column to be walked as
// links. At layer 2 its count is 1 + 1 - 1, the smallest, and its sources are
// the four marked points, more than its links: the edge from 30 has the value
// -1 and is no edge. A path from 31 leads on to the last point.
SizedGraph linkedDestination() {
  std::vector<Edge> edges = {{1, 2}, {1, 3}, {1, 30}, {1, 31}, {15, 2}, {15, 3}, {15, 30, -1}};
  for (std::int32_t k = 31; k < 38; ++k) edges.push_back({k, k + 1});
  return {38, edges};
}

// A path from point 1 through points 2 and 20 to the last point 60; points 31
// to 42, which no walk reaches, are joined wholly by -3, more values than the
// bits may list: the links of the wide cells must carry the walks.
SizedGraph linkedInWideCells() {
  std::vector<Edge> edges = {{1, 2}, {2, 20}, {20, 50}};
  for (std::int32_t a = 31; a <= 42; ++a) {
    for (std::int32_t b = a + 1; b <= 42; ++b) edges.push_back({a, b, -3});
  }
  for (std::int32_t k = 50; k < 60; ++k) edges.push_back({k, k + 1});
  return {60, edges};
}

TEST(SearchLayers, EdgesFoundAlongTheDestinationsColumnMatchTheLiteralLoops) {
  struct Case {
    const char* name;
    SizedGraph graph;
    CellForm form;
    std::int32_t destination;  // 1-based, a point whose column the case is about
    bool linked;               // whether that column is walked as links
  };
  const Case cases[] = {
      {"twins of point 1, bits", twinsOfPointOne(0, 6), CellForm::Bits, 2, false},
      {"twins of point 1, wide cells", twinsOfPointOne(8, 6), CellForm::Wide, 2, false},
      {"a linked destination", linkedDestination(), CellForm::Bits, 15, true},
      {"links in wide cells", linkedInWideCells(), CellForm::Wide, 20, true},
  };
  for (const Case& c : cases) {
    const auto cells = matrixOf(c.graph.size, c.graph.edges);
    RunState state;
    std::string captured;
    test::prepareState(state, captured, c.graph.size, cells);
    const Matrix& matrix = state.storage.matrix;
    ASSERT_EQ(matrix.form, c.form) << c.name;
    ASSERT_EQ(matrix.shapes[static_cast<std::size_t>(c.destination) - 1].linked, c.linked) << c.name;
    printSearch(state, EdgeForm::Numbered);
    flushOutput(state.out);
    EXPECT_EQ(captured, test::literalSearch(c.graph.size, cells)) << c.name;
  }
}

// Each SIMD path forced in turn, on the calling thread alone, then with
// every layer that adds a span shared among three threads, so that the rows
// are cut between words; a kernel that this processor or this build cannot
// run is reported as skipped.
struct KernelAndThreads {
  SimdPath kernel;
  unsigned threads;
};

void PrintTo(const KernelAndThreads& param, std::ostream* out) {
  *out << simdPathName(param.kernel) << " on " << param.threads
       << (param.threads == 1 ? " thread" : " threads");
}

struct EachKernel : ::testing::TestWithParam<KernelAndThreads> {
  void SetUp() override {
    if (!simdAvailable(GetParam().kernel)) {
      GTEST_SKIP() << "path " << simdPathName(GetParam().kernel) << " not available on this processor";
    }
    if (GetParam().kernel != SimdPath::Best) {
      ASSERT_EQ(resolvePath(GetParam().kernel), GetParam().kernel);
    }
  }
  std::string output(std::int32_t size, const std::vector<std::int32_t>& cells) const {
    return searchOutput(size, cells, 0, GetParam().kernel, GetParam().threads, GetParam().threads > 1);
  }
};

// Up to 80 points mostly, and one round in 25 of 100 to 260, whose columns
// span several words of bits.
TEST_P(EachKernel, MatchesTheLiteralLoopsOnRandomGraphs) {
  std::mt19937 random(314159);
  for (int round = 0; round < 600; ++round) {
    const auto size = static_cast<std::int32_t>(round % 25 == 3  ? 100 + random() % 161
                                                : round % 5 == 0 ? 20 + random() % 60
                                                                 : 1 + random() % 12);
    const auto cells = randomGraph(random, size);
    ASSERT_EQ(output(size, cells), test::literalSearch(size, cells))
        << "round " << round << ", size " << size;
  }
}

// Columns of every shape in one matrix of 2200 points: a clique of 100 holding
// point 1 (spans over two words; the entries other than 1 are among points 1
// to 50, so that the first word of points 65 to 100 is all ones); 160 points
// between, each joined to a point of the clique and to one of the nine points
// near the far end, two cells more than 2048 rows apart (few cells far apart:
// links); the nine, with some eighteen cells each spread over 1600 rows (spans
// of sparse words); a path from the last of them to the last point (bits side
// by side); and 200 random edges. One entry in ten is -1 and one in twenty -3.
std::vector<std::int32_t> mixedColumns(std::mt19937& random) {
  constexpr std::int32_t kSize = 2200, kClique = 100, kFar = 2181, kPathStart = 2189;
  std::vector<Edge> edges;
  auto value = [&] {
    const auto pick = random() % 20;
    return pick < 2 ? -1 : pick < 3 ? -3 : 1;
  };
  auto point = [&](std::int32_t first, std::int32_t end) {
    return first + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(end - first));
  };
  for (std::int32_t a = 1; a <= kClique; ++a) {
    for (std::int32_t b = a + 1; b <= kClique; ++b) edges.push_back({a, b, b <= 50 ? value() : 1});
  }
  for (std::int32_t between = 400; between < 2000; between += 10) {
    const std::int32_t at = between + point(0, 10);
    edges.push_back({point(1, kClique + 1), at, value()});
    edges.push_back({at, point(kFar, kPathStart + 1), value()});
  }
  for (std::int32_t k = kPathStart; k < kSize; ++k) edges.push_back({k, k + 1});
  for (int k = 0; k < 200; ++k)
    edges.push_back({point(kClique + 1, kPathStart), point(kClique + 1, kPathStart), value()});
  std::erase_if(edges, [](const Edge& edge) { return edge.a == edge.b; });
  return matrixOf(kSize, edges);
}

TEST_P(EachKernel, MatchesTheLiteralLoopsOnMixedColumns) {
  std::mt19937 random(2718);
  const auto cells = mixedColumns(random);
  const std::int32_t size = 2200;
  RunState state;
  std::string captured;
  test::prepareState(state, captured, size, cells);
  const Matrix& matrix = state.storage.matrix;
  ASSERT_EQ(matrix.form, CellForm::Bits);
  ASSERT_TRUE(matrix.minusOnes && !matrix.listed.empty());
  const auto linked = std::count_if(matrix.shapes.begin(), matrix.shapes.end(), [](const ColumnShape& shape) {
    return shape.linked && shape.count != 0;
  });
  const auto spans = std::count_if(matrix.shapes.begin(), matrix.shapes.end(), [](const ColumnShape& shape) {
    return !shape.linked && shape.high - shape.low > 64;
  });
  const auto sparseSpans =
      std::count_if(matrix.shapes.begin(), matrix.shapes.end(), [](const ColumnShape& shape) {
        return !shape.linked && shape.count * 64 < static_cast<std::uint32_t>(shape.high - shape.low);
      });
  ASSERT_GT(linked, 50);
  ASSERT_GT(spans, 50);
  ASSERT_GT(sparseSpans, 3);
  state.kernel = GetParam().kernel;
  state.searchThreads = GetParam().threads;
  state.sharedLayerWords = GetParam().threads > 1 ? 0 : kSharedLayerWords;
  const SearchEnd end = printSearch(state, EdgeForm::Numbered);
  flushOutput(state.out);
  const std::string expected = test::literalSearch(size, cells);
  ASSERT_LT(std::count(expected.begin(), expected.end(), '\n'), 100);
  EXPECT_EQ(captured, expected);
  EXPECT_EQ(end.threads, GetParam().threads);
  EXPECT_EQ(end.sharedLayers > 0, GetParam().threads > 1);
}

// Point 1 joined to the `sources` points before the last three, each joined
// to one of points 2 onwards, which at layer 3 all have the count 1: each of
// these is joined to `reach` random points of a window that starts further
// on for each, so that their spans, from their window to the far end, start
// in different words. A path of three from the last window to the last point.
SizedGraph shiftedWindows(std::mt19937& random, std::int32_t sources, std::int32_t reach) {
  constexpr std::int32_t kWindow = 150, kShift = 7;
  const std::int32_t windows = 2 + sources, far = windows + kShift * (sources - 1) + kWindow;
  std::vector<Edge> edges;
  for (std::int32_t k = 0; k < sources; ++k) {
    edges.push_back({1, far + k});
    edges.push_back({far + k, 2 + k});
    for (std::int32_t edge = 0; edge < reach; ++edge) {
      edges.push_back({2 + k, windows + kShift * k + static_cast<std::int32_t>(random() % kWindow)});
    }
  }
  const std::int32_t size = far + sources + 2;
  edges.push_back({far - 1, far + sources});
  for (std::int32_t k = far + sources; k < size; ++k) edges.push_back({k, k + 1});
  std::sort(edges.begin(), edges.end(),
            [](const Edge& x, const Edge& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  edges.erase(std::unique(edges.begin(), edges.end(),
                          [](const Edge& x, const Edge& y) { return x.a == y.a && x.b == y.b; }),
              edges.end());
  return {size, edges};
}

// Runs of sources that share a count, whose ones are added together: groups
// of 15 (too few for one add of 16 columns), of 16, of 17 (an add filled from
// the slot of no bits), of 40 over 8 groups (counts past 2^32 that wrap), and
// sources whose spans start in different words. A column of each run must be
// one of bits, added through its span, with no -1.
TEST_P(EachKernel, MatchesTheLiteralLoopsWhereManySourcesShareACount) {
  std::mt19937 random(1618);
  struct Case {
    const char* name;
    SizedGraph graph;
    std::int32_t member;  // 1-based, a source of a run
  };
  const Case cases[] = {
      {"groups of 15", {2 + 15 * 6, layeredEdges(15, 6)}, 20},
      {"groups of 16", {2 + 16 * 6, layeredEdges(16, 6)}, 20},
      {"groups of 17", {2 + 17 * 6, layeredEdges(17, 6)}, 20},
      {"groups of 40, counts that wrap", {2 + 40 * 8, layeredEdges(40, 8)}, 50},
      {"spans starting in different words", shiftedWindows(random, 60, 60), 30},
  };
  for (const Case& c : cases) {
    const auto cells = matrixOf(c.graph.size, c.graph.edges);
    RunState state;
    std::string captured;
    test::prepareState(state, captured, c.graph.size, cells);
    const ColumnShape& shape = state.storage.matrix.shapes[static_cast<std::size_t>(c.member) - 1];
    ASSERT_EQ(state.storage.matrix.form, CellForm::Bits) << c.name;
    ASSERT_TRUE(!shape.linked && !shape.hasMinusOnes) << c.name;
    EXPECT_EQ(output(c.graph.size, cells), test::literalSearch(c.graph.size, cells)) << c.name;
  }
}

// The run's own path on one thread, then each path on one thread and on three.
std::vector<KernelAndThreads> kernelsAndThreads() {
  std::vector<KernelAndThreads> all{{SimdPath::Best, 1}};
  for (const unsigned threads : {1u, 3u}) {
    for (const SimdPath path : kSimdPaths) all.push_back({path, threads});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Kernels, EachKernel, ::testing::ValuesIn(kernelsAndThreads()),
                         [](const ::testing::TestParamInfo<KernelAndThreads>& param) {
                           return std::string(simdPathName(param.param.kernel)) +
                                  (param.param.threads > 1 ? "OnThreeThreads" : "");
                         });

}  // namespace
}  // namespace chemins
