// The generated families, written in the usual layout, read back and searched:
// each file must hold the graph its family describes, with the entry value
// asked for, and the search on it must print what the literal layer loops do.
#include "families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "edge_report.h"
#include "matrix_check.h"
#include "matrix_parts.h"
#include "platform/platform.h"
#include "support.h"

namespace chemins {
namespace {

using Cells = std::vector<std::int32_t>;

// The matrix file of `graph` read back whole, as the program reads it.
MatrixRead readBack(const bench::Graph& graph, const bench::Layout& layout, RunState& state,
                    std::string& captured, ReadMode mode = ReadMode::Whole) {
  std::FILE* file = std::tmpfile();
  bench::writeMatrix(file, graph, layout);
  std::rewind(file);
  test::prepareState(state, captured, graph.size, {});
  const MatrixRead read = readMatrix(state, file, mode).status;
  std::fclose(file);
  return read;
}

std::string layoutName(const std::string& family, std::int32_t points, const bench::Layout& layout) {
  return family + " " + std::to_string(points) + (layout.crlf ? " CR LF" : "") + " value " +
         std::to_string(layout.value) + (layout.loopLast ? " looped" : "") + " over " +
         std::to_string(layout.linesPerRow) + " lines a row";
}

// Whether points i and j are joined, from each family's own description.
using Joined = std::function<bool(std::int32_t i, std::int32_t j, std::int32_t n)>;

bool nextTo(std::int32_t i, std::int32_t j) { return std::abs(i - j) == 1; }

std::int32_t layeredGroup(std::int32_t point, std::int32_t n) {
  return point == 0 ? -1 : point == n - 1 ? (n - 2) / 10 : (point - 1) / 10;
}

struct DefinitionCase {
  std::string family;
  std::int32_t points;
  Joined joined;
};

std::vector<DefinitionCase> definitionCases() {
  const Joined lollipop = [](std::int32_t i, std::int32_t j, std::int32_t n) {
    return (i < n / 2 && j < n / 2 && i != j) || (nextTo(i, j) && std::max(i, j) >= n / 2);
  };
  const Joined pathClique = [](std::int32_t i, std::int32_t j, std::int32_t n) {
    return (i >= n / 2 && j >= n / 2 && i != j) || (nextTo(i, j) && std::min(i, j) < n / 2);
  };
  const Joined band = [](std::int32_t i, std::int32_t j, std::int32_t n) {
    return i != j && std::abs(i - j) <= std::max(1, n / 40);
  };
  const Joined grid = [](std::int32_t i, std::int32_t j, std::int32_t n) {
    const auto side = static_cast<std::int32_t>(std::lround(std::sqrt(n)));
    return std::abs(i - j) == side || (nextTo(i, j) && std::max(i, j) % side != 0);
  };
  const Joined layered = [](std::int32_t i, std::int32_t j, std::int32_t n) {
    return std::abs(layeredGroup(i, n) - layeredGroup(j, n)) == 1;
  };
  const Joined path = [](std::int32_t i, std::int32_t j, std::int32_t) { return nextTo(i, j); };
  return {{"lollipop", 50, lollipop},
          {"lollipop", 123, lollipop},
          {"lollipop", 2, lollipop},
          {"path-clique", 50, pathClique},
          {"path-clique", 123, pathClique},
          {"path-clique", 3, pathClique},
          {"band", 50, band},
          {"band", 123, band},
          {"band", 200, band},
          {"grid", 50, grid},
          {"grid", 130, grid},
          {"layered", 50, layered},
          {"layered", 12, layered},
          {"path", 70, path}};
}

// Every cell of each ruled family's file, in each entry value, and the looped
// file that differs in its last cell only.
TEST(Families, FilesHoldTheGraphsTheirFamiliesDescribe) {
  for (const DefinitionCase& c : definitionCases()) {
    for (const std::int32_t value : {1, -1, -3}) {
      for (const bool loopLast : {false, true}) {
        // CR LF for the files of -1, so that both line ends meet every family,
        // and each row over three lines for those of -3.
        const bench::Layout layout{value == -1, value, loopLast, value == -3 ? 3 : 1};
        const bench::Graph graph = bench::makeFamily(c.family, c.points, 5);
        const std::string name = layoutName(c.family, c.points, layout);
        RunState state;
        std::string captured;
        ASSERT_EQ(readBack(graph, layout, state, captured),
                  loopLast ? MatrixRead::Unusable : MatrixRead::Complete)
            << name;
        const auto n = static_cast<std::size_t>(graph.size);
        Cells expected(n * n, 0);
        for (std::int32_t i = 0; i < graph.size; ++i) {
          for (std::int32_t j = 0; j < graph.size; ++j) {
            expected[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)] =
                c.joined(i, j, graph.size) ? value : 0;
          }
        }
        if (loopLast) expected.back() = 1;
        EXPECT_EQ(test::cellsOf(state), expected) << name;
      }
    }
  }
}

// The random families: symmetric, no loop, and the sparse one with its four
// edges per point; the dense one keeps its first and last points apart.
TEST(Families, RandomFamiliesAreUndirectedWithoutLoops) {
  for (const auto& [family, points] : {std::pair{"sparse", 300}, std::pair{"dense", 150}}) {
    const bench::Graph graph = bench::makeFamily(family, points, 7);
    RunState state;
    std::string captured;
    ASSERT_EQ(readBack(graph, {}, state, captured), MatrixRead::Complete) << family;
    ASSERT_TRUE(checkMatrix(state)) << family;
    const Cells cells = test::cellsOf(state);
    const auto ones = std::count(cells.begin(), cells.end(), 1);
    if (std::string(family) == "sparse") {
      EXPECT_EQ(ones, 8 * points);
    } else {
      EXPECT_EQ(cells[static_cast<std::size_t>(points) - 1], 0);
      EXPECT_NEAR(static_cast<double>(ones), static_cast<double>(points) * (points - 1) / 2, 600.0);
    }
  }
}

// Below 9 points a sparse graph cannot have four edges a point: it is made
// complete instead of drawing pairs forever.
TEST(Families, SmallSparseGraphsAreComplete) {
  for (std::int32_t points = 1; points <= 9; ++points) {
    const bench::Graph graph = bench::makeFamily("sparse", points, 7);
    ASSERT_EQ(graph.lists.size(), static_cast<std::size_t>(points));
    for (std::size_t point = 0; point < graph.lists.size(); ++point) {
      EXPECT_EQ(graph.lists[point].size(), static_cast<std::size_t>(points - 1)) << points << " points";
    }
  }
}

struct FamilyCase {
  std::string family;
  std::int32_t points;
  bench::Layout layout;
};

std::vector<FamilyCase> familyCases() {
  std::vector<FamilyCase> cases;
  for (const std::string& family : bench::familyNames()) {
    cases.push_back({family, 50, {false, 1, false}});
    cases.push_back({family, 50, {true, 1, false}});
    cases.push_back({family, 50, {false, -1, false}});
    cases.push_back({family, 50, {true, -3, false}});
  }
  cases.push_back({"path", 200, {}});
  cases.push_back({"grid", 200, {true, 1, false}});
  cases.push_back({"sparse", 400, {}});
  cases.push_back({"layered", 1000, {}});
  cases.push_back({"lollipop", 300, {}});
  cases.push_back({"path-clique", 300, {}});
  cases.push_back({"band", 400, {}});
  cases.push_back({"band", 400, {false, -3, false}});
  return cases;
}

// With each SIMD path the processor has: cliques give whole words of ones.
TEST(Families, SearchMatchesTheLiteralLoops) {
  for (const FamilyCase& c : familyCases()) {
    const std::string name = layoutName(c.family, c.points, c.layout);
    const bench::Graph graph = bench::makeFamily(c.family, c.points, 5);
    RunState state;
    std::string captured;
    ASSERT_EQ(readBack(graph, c.layout, state, captured, ReadMode::StopWhenUnusable), MatrixRead::Complete)
        << name;
    ASSERT_TRUE(checkMatrix(state)) << name;
    const Cells cells = test::cellsOf(state);
    const std::string expected = test::literalSearch(graph.size, cells);
    for (const SimdPath kernel : kSimdPaths) {
      if (!simdAvailable(kernel)) continue;
      state.kernel = kernel;
      captured.clear();
      printSearch(state, EdgeForm::Numbered);
      flushOutput(state.out);
      EXPECT_EQ(captured, expected) << name << ", kernel " << simdKernels(kernel).name;
    }
    state.kernel = SimdPath::Best;
    state.searchThreads = 4;
    state.sharedLayerWords = 0;
    captured.clear();
    const SearchEnd end = printSearch(state, EdgeForm::Numbered);
    flushOutput(state.out);
    EXPECT_EQ(captured, expected) << name << ", every layer with a span shared among 4 threads";
    // The threads are started only for a matrix with columns added by their span.
    const auto& shapes = state.storage.matrix.shapes;
    const bool spans = std::any_of(shapes.begin(), shapes.end(), [](const ColumnShape& shape) {
      return !shape.linked && shape.low < shape.high;
    });
    EXPECT_EQ(end.threads, spans ? 4u : 1u) << name;
    EXPECT_EQ(end.sharedLayers > 0, spans) << name;
    if (c.layout.value == 1) {
      const std::string fromPointOne =
          std::string(test::kEdgePoint).append("1").append(test::kEdgeArrow).append(test::kEdgePoint);
      EXPECT_NE(expected.find(fromPointOne), std::string::npos) << name;
    }
  }
}

std::string fileText(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
  return text;
}

// The stream that feeds a pipe is the same text as the file, row for row, in
// every layout, the looped last cell included (the rows of one-character
// entries are reused from row to row, so a cell left set would show here).
TEST(Families, StreamedMatrixIsTheWrittenFile) {
  std::vector<FamilyCase> cases = familyCases();
  cases.push_back({"sparse", 300, {false, 1, true}});
  cases.push_back({"dense", 70, {true, 1, true}});
  cases.push_back({"band", 90, {false, -3, true}});
  cases.push_back({"path", 1, {}});
  for (const FamilyCase& c : cases) {
    const std::string name = layoutName(c.family, c.points, c.layout);
    const bench::Graph graph = bench::makeFamily(c.family, c.points, 9);
    std::FILE* written = std::tmpfile();
    std::FILE* streamed = std::tmpfile();
    ASSERT_TRUE(written != nullptr && streamed != nullptr);
    bench::writeMatrix(written, graph, c.layout);
    std::fflush(written);
    EXPECT_TRUE(bench::streamMatrix(platform::descriptorOf(streamed), graph, c.layout)) << name;
    const std::string expected = fileText(written);
    EXPECT_FALSE(expected.empty()) << name;
    EXPECT_TRUE(fileText(streamed) == expected) << name;
    std::fclose(written);
    std::fclose(streamed);
  }
}

// A write refused (here, a descriptor open for reading only) is reported.
TEST(Families, StreamReportsAFailedWrite) {
  std::FILE* readOnly = std::fopen(test::kNullDevice, "rb");
  ASSERT_NE(readOnly, nullptr);
  errno = 0;
  EXPECT_FALSE(bench::streamMatrix(platform::descriptorOf(readOnly), bench::makeFamily("path", 20, 1), {}));
  EXPECT_EQ(errno, EBADF);
  std::fclose(readOnly);
}

// The stream through a pipe, as the program takes a FIFO: reads of what has
// arrived, rows cut anywhere between them, and the graph read back whole.
TEST(Families, StreamThroughAPipeReadsBackAsTheGraph) {
  const bench::Graph graph = bench::makeFamily("sparse", 700, 4);
  int ends[2];
  test::openPipe(ends);
  std::thread writer([&] {
    bench::streamMatrix(ends[1], graph, {});
    test::closeDescriptor(ends[1]);
  });
  std::FILE* reading = test::streamOf(ends[0], "rb");
  ASSERT_NE(reading, nullptr);
  RunState state;
  std::string captured;
  test::prepareState(state, captured, graph.size, {});
  EXPECT_EQ(readMatrix(state, reading, ReadMode::Whole).status, MatrixRead::Complete);
  writer.join();
  std::fclose(reading);
  EXPECT_TRUE(test::cellsOf(state) == bench::graphCells(graph));
}

}  // namespace
}  // namespace chemins
