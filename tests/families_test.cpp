// The generated families, written in the usual layout, read back and searched:
// the output must equal that of the literal layer loops.
#include "families.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "layered_search.h"
#include "matrix_file.h"
#include "support.h"

namespace chemins {
namespace {

struct FamilyCase {
  std::string family;
  std::int32_t points;
  bool crlf;
};

std::vector<FamilyCase> familyCases() {
  std::vector<FamilyCase> cases;
  for (const std::string& family : bench::familyNames()) {
    cases.push_back({family, 50, false});
    cases.push_back({family, 50, true});
  }
  cases.push_back({"path", 200, false});
  cases.push_back({"grid", 200, true});
  cases.push_back({"sparse", 400, false});
  cases.push_back({"layered", 1000, false});
  return cases;
}

TEST(Families, SearchMatchesTheLiteralLoops) {
  for (const FamilyCase& c : familyCases()) {
    const std::string name = c.family + " " + std::to_string(c.points) + (c.crlf ? " CR LF" : "");
    const bench::Graph graph = bench::makeFamily(c.family, c.points, 5);
    std::FILE* file = std::tmpfile();
    bench::writeMatrix(file, graph, c.crlf);
    std::rewind(file);
    RunState state;
    std::string captured;
    test::prepareState(state, captured, graph.size, {});
    ASSERT_EQ(readMatrix(state, file), MatrixRead::Complete) << name;
    std::fclose(file);
    ASSERT_TRUE(checkMatrix(state)) << name;
    const std::vector<std::int32_t> cells = test::cellsOf(state);
    searchLayers(state);
    flushOutput(state.out);
    EXPECT_EQ(captured, test::literalSearch(graph.size, cells)) << name;
    EXPECT_NE(captured.find("Point 1 => Point"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace chemins
