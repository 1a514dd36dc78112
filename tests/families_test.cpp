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

TEST(Families, SearchMatchesTheLiteralLoopsAtFiftyPoints) {
  for (const std::string& family : bench::familyNames()) {
    for (const bool crlf : {false, true}) {
      const bench::Graph graph = bench::makeFamily(family, 50, 5);
      std::FILE* file = std::tmpfile();
      bench::writeMatrix(file, graph, crlf);
      std::rewind(file);
      RunState state;
      std::string captured;
      test::prepareState(state, captured, graph.size, {});
      ASSERT_EQ(readMatrix(state, file), MatrixRead::Complete) << family;
      std::fclose(file);
      ASSERT_TRUE(checkMatrix(state)) << family;
      const auto n = static_cast<std::size_t>(graph.size);
      const std::vector<std::int32_t> cells(state.storage.matrix.get(), state.storage.matrix.get() + n * n);
      searchLayers(state);
      flushOutput(state.out);
      EXPECT_EQ(captured, test::literalSearch(graph.size, cells)) << family;
      EXPECT_NE(captured.find("Point 1 => Point"), std::string::npos) << family;
    }
  }
}

}  // namespace
}  // namespace chemins
