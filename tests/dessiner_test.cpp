// The built chemins-dessiner, run on real folders: what its SVG holds, read
// back with a real XML parser (python3's xml.etree, through svg_summary.py),
// against the edges the library's own search records; and that an unusable
// matrix or a usage error writes no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "companion.h"
#include "families.h"
#include "layered_search.h"
#include "support.h"

namespace chemins {
namespace {

struct Finished {
  int status = -1;
  std::string output;
};

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs the command in `scratch`, its standard output kept.
Finished runCommand(const std::string& scratch, const std::vector<std::string>& command) {
  const test::CommandResult run = test::runCommandIn(
      scratch, command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
  return {run.exitStatus, run.out};
}

Finished runDessiner(const std::string& scratch, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), CHEMINS_DESSINER);
  return runCommand(scratch, arguments);
}

// "p3", "point3": appended, since g++ 12 warns falsely about a short literal
// put before a temporary string.
std::string tagged(const char* prefix, std::int64_t number) {
  return std::string(prefix).append(std::to_string(number));
}

struct SvgNode {
  std::string classes;
  double x = 0;
  std::string label;
};

// (layer, tail, head) of a selected edge, as the SVG shows it.
using ShownEdge = std::tuple<std::string, std::string, std::string>;

struct SvgSummary {
  int status = -1;
  std::string title;
  std::map<std::string, SvgNode> nodes;  // by id
  std::vector<ShownEdge> selected;
  int roads = 0;
};

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

SvgSummary summaryOf(const std::string& scratch, const std::string& svg) {
  const Finished run = runCommand(scratch, {CHEMINS_PYTHON, CHEMINS_SVG_SUMMARY, svg});
  SvgSummary summary;
  summary.status = run.status;
  std::stringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = fieldsOf(line);
    if (f[0] == "title") summary.title = f.at(1);
    if (f[0] == "node") summary.nodes[f.at(1)] = {f.at(2), std::stod(f.at(3)), f.at(4)};
    if (f[0] == "edge" && f.at(1).find("choisie") != std::string::npos) {
      summary.selected.emplace_back(f.at(4), f.at(2), f.at(3));
    }
    if (f[0] == "edge" && f.at(1).find("route") != std::string::npos) ++summary.roads;
  }
  return summary;
}

// The edges the library's search selects on folder/matrice.txt, in the SVG's
// terms.
std::vector<ShownEdge> recordedEdges(const std::string& folder, std::int32_t size) {
  RunState state;
  EXPECT_EQ(companion::loadMatrix(state, folder, size), companion::MatrixVerdict::Usable);
  std::vector<ShownEdge> shown;
  for (const companion::RecordedEdge& edge : companion::recordSearch(state, true).edges) {
    shown.emplace_back(std::to_string(edge.layer), tagged("p", edge.source + 1),
                       tagged("p", edge.destination + 1));
  }
  std::sort(shown.begin(), shown.end());
  return shown;
}

std::vector<ShownEdge> sorted(std::vector<ShownEdge> edges) {
  std::sort(edges.begin(), edges.end());
  return edges;
}

bool hasClass(const SvgNode& node, const std::string& name) {
  return (" " + node.classes + " ").find(" " + name + " ") != std::string::npos;
}

// The names of examples/texte.txt, one a line, without their padding.
std::vector<std::string> exampleTowns() {
  std::vector<std::string> towns;
  std::stringstream lines(contentsOf(std::string(CHEMINS_EXAMPLES) + "/texte.txt"));
  for (std::string line; std::getline(lines, line);) {
    towns.push_back(line.substr(0, line.find_last_not_of(" \r") + 1));
  }
  return towns;
}

TEST(Dessiner, DrawsTheExampleNetworkWithTheSizeAndWidthItsFilesImply) {
  const test::ScratchDir dir;
  const std::string svg = dir.path + "/exemple.svg";
  const Finished run = runDessiner(dir.path, {"-o", svg, CHEMINS_EXAMPLES});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, svg + "\n");
  const SvgSummary summary = summaryOf(dir.path, svg);
  ASSERT_EQ(summary.status, 0) << "not well-formed XML";

  const std::vector<ShownEdge> recorded = recordedEdges(CHEMINS_EXAMPLES, 8);
  EXPECT_EQ(recorded.size(), 10u);
  EXPECT_EQ(sorted(summary.selected), recorded);

  const std::vector<std::string> towns = exampleTowns();
  ASSERT_EQ(towns.size(), 8u);
  ASSERT_EQ(summary.nodes.size(), 8u);
  for (std::size_t k = 0; k < towns.size(); ++k) {
    const SvgNode& node = summary.nodes.at(tagged("point", static_cast<std::int64_t>(k) + 1));
    EXPECT_EQ(node.label, towns[k]);
    EXPECT_EQ(hasClass(node, "depart"), k == 0) << towns[k];
    EXPECT_EQ(hasClass(node, "arrivee"), k == 7) << towns[k];
  }
  EXPECT_NE(summary.title.find("Taille 8, 4 couches. Dernier point atteint : Nantes"), std::string::npos);
  EXPECT_GT(summary.roads, 0);
}

// Columns from left to right: Paris alone; what layer 1 reached; layer 2;
// Rennes (layer 3); Nantes, reached by count at the last layer with no edge
// into it; Angers, which no selected edge touches.
TEST(Dessiner, ExampleColumnsFollowTheLayers) {
  const test::ScratchDir dir;
  const std::string svg = dir.path + "/exemple.svg";
  ASSERT_EQ(runDessiner(dir.path, {"-o", svg, CHEMINS_EXAMPLES}).status, 0);
  const SvgSummary summary = summaryOf(dir.path, svg);
  const std::vector<std::vector<int>> columns = {{1}, {2, 4}, {3, 5}, {7}, {8}, {6}};
  double previous = -1e9;
  for (const std::vector<int>& column : columns) {
    const double x = summary.nodes.at(tagged("point", column[0])).x;
    EXPECT_GT(x, previous) << "column of point " << column[0];
    for (const int point : column) {
      EXPECT_DOUBLE_EQ(summary.nodes.at(tagged("point", point)).x, x) << "point " << point;
    }
    previous = x;
  }
  EXPECT_TRUE(hasClass(summary.nodes.at("point6"), "non-marque"));
}

TEST(Dessiner, NumbersInsteadOfNamesAndTheProgramsWordsWhenTheLastPointIsUnreachable) {
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}})));
  dir.write("texte.txt", "Alfa\r\nBrav\r\nChar\r\n");
  const Finished run = runDessiner(dir.path, {"--sans-noms", dir.path});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, dir.path + "/chemins.svg\n");
  const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
  ASSERT_EQ(summary.status, 0);
  EXPECT_TRUE(summary.selected.empty());
  EXPECT_NE(summary.title.find("Point 3 inaccessible depuis le point 1"), std::string::npos) << summary.title;
  for (const int point : {1, 2, 3}) {
    EXPECT_EQ(summary.nodes.at(tagged("point", point)).label, std::to_string(point));
  }
}

// A name is shown as the program reads it, less its padding: Graphviz's
// escapes and entities stay plain text, bytes that are not UTF-8 are Latin-1,
// a control character becomes a blank; the XML stays well-formed throughout.
TEST(Dessiner, NamesAreShownAsTheProgramReadsThem) {
  const test::ScratchDir dir;
  dir.write("matrice.txt",
            test::matrixText(7, test::matrixOf(7, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}})));
  // The last two hold a right-to-left override and CSI, a C1 control.
  dir.write("texte.txt", std::string("A&#1;B  \r\nR&amp;D \r\na\\N<b>  \r\nOrl\xe9"
                                     "ans \r\nx\x02y     \r\na\xE2\x80\xAE"
                                     "b   \r\nc\xC2\x9B"
                                     "d    \r\n"));
  ASSERT_EQ(runDessiner(dir.path, {dir.path}).status, 0);
  const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
  ASSERT_EQ(summary.status, 0) << "not well-formed XML";
  const std::vector<std::string> labels = {"A&#1;B", "R&amp;D", "a\\N<b>", "Orl\u00e9ans",
                                           "x y",    "a b",     "c d"};
  for (std::size_t k = 0; k < labels.size(); ++k) {
    EXPECT_EQ(summary.nodes.at(tagged("point", static_cast<std::int64_t>(k) + 1)).label, labels[k]);
  }
}

// dot 2.43 frees the label nodes of edges within one column twice; a random
// sparse network selects many such edges. Every edge of the graph is drawn
// once: faint, or as the arrows of the layers that selected it.
TEST(Dessiner, RandomSparseNetworkDrawsEveryEdgeOfTheGraph) {
  const bench::Graph graph = bench::makeFamily("sparse", 50, 1);
  const test::ScratchDir dir;
  std::FILE* matrix = std::fopen((dir.path + "/matrice.txt").c_str(), "wb");
  bench::writeMatrix(matrix, graph, {.crlf = true});
  std::fclose(matrix);
  ASSERT_EQ(runDessiner(dir.path, {dir.path}).status, 0);
  const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
  ASSERT_EQ(summary.status, 0);
  EXPECT_EQ(sorted(summary.selected), recordedEdges(dir.path, graph.size));
  std::set<std::pair<std::string, std::string>> selectedPairs;
  for (const auto& [layer, tail, head] : summary.selected) {
    selectedPairs.insert(std::minmax(tail, head));
  }
  const std::vector<std::int32_t> cells = bench::graphCells(graph);
  const auto joined = static_cast<int>(std::count(cells.begin(), cells.end(), 1)) / 2;
  EXPECT_EQ(summary.roads + static_cast<int>(selectedPairs.size()), joined);
}

// Above a few hundred points only what the search selected is drawn: here a
// path to the last point, and points that nothing joins.
TEST(Dessiner, LargeGraphShowsOnlyTheSelectedPointsAndEdges) {
  constexpr std::int32_t kSize = 400;
  std::vector<test::Edge> edges;
  for (std::int32_t a = 1; a < 350; ++a) edges.push_back({a, a + 1});
  edges.push_back({350, kSize});
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(kSize, test::matrixOf(kSize, edges)));
  ASSERT_EQ(runDessiner(dir.path, {dir.path}).status, 0);
  const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
  ASSERT_EQ(summary.status, 0);
  EXPECT_EQ(sorted(summary.selected), recordedEdges(dir.path, kSize));
  EXPECT_EQ(summary.selected.size(), 350u);
  EXPECT_EQ(summary.nodes.size(), 351u);
  EXPECT_EQ(summary.nodes.count("point351"), 0u);
  EXPECT_EQ(summary.roads, 0);
  EXPECT_NE(summary.title.find("seuls les points et les arêtes choisis"), std::string::npos);
}

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;  // "DOSSIER" stands for the scratch folder
  const char* matrix;                  // nullptr: no matrice.txt
  int status;
  std::int32_t size = 0;  // for an unusable matrix, the size it is judged with
};

// An unusable matrix says why with the verifier's verdict and writes nothing;
// a usage error says nothing on standard output and writes nothing either.
TEST(Dessiner, RefusalsWriteNoFile) {
  const std::vector<Refusal> refusals = {
      {"not symmetric, size from its first line", {"DOSSIER"}, "0 1\n0 0\n", 1, 2},
      {"no matrice.txt", {"DOSSIER"}, nullptr, 1, 0},
      {"short matrix, size given", {"-t", "3", "DOSSIER"}, "0 1 0\n1 0 1\n", 1, 3},
      {"unknown option", {"--couleur", "DOSSIER"}, "0 1\n1 0\n", 2},
      {"size without a value", {"DOSSIER", "-t"}, "0 1\n1 0\n", 2},
      {"size not a number", {"-t", "8x", "DOSSIER"}, "0 1\n1 0\n", 2},
      {"two folders", {"DOSSIER", "DOSSIER"}, "0 1\n1 0\n", 2},
  };
  for (const Refusal& refusal : refusals) {
    const test::ScratchDir dir;
    if (refusal.matrix != nullptr) dir.write("matrice.txt", refusal.matrix);
    const std::string elsewhere = dir.path + "/ailleurs.svg";
    std::vector<std::string> arguments = {"-o", elsewhere};
    for (const std::string& argument : refusal.arguments) {
      arguments.push_back(argument == "DOSSIER" ? dir.path : argument);
    }
    const Finished run = runDessiner(dir.path, arguments);
    EXPECT_EQ(run.status, refusal.status) << refusal.name;
    const std::string verdict = companion::matrixVerdictLine(dir.path, refusal.size) + "\n";
    EXPECT_EQ(run.output, refusal.status == 1 ? verdict : "") << refusal.name;
    EXPECT_FALSE(std::filesystem::exists(elsewhere)) << refusal.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/chemins.svg")) << refusal.name;
  }
}

TEST(Dessiner, HelpGoesToStandardOutput) {
  const test::ScratchDir dir;
  for (const char* option : {"-h", "--aide", "--help"}) {
    const Finished run = runDessiner(dir.path, {option});
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.output.rfind("Usage : chemins-dessiner", 0), 0u) << option;
  }
}

// The drawing is written, but the path printed after it is lost: that says
// so and fails, as every console tool does; the drawing itself stays.
TEST(Dessiner, AnUnwritableOutputIsSaidAndFails) {
  const test::ScratchDir dir;
  const std::string svg = dir.path + "/dessin.svg";
  for (const test::Display display : {test::Display::Full, test::Display::Closed}) {
    const test::CommandResult run =
        test::runCommandIn(dir.path, CHEMINS_DESSINER, {"-o", svg, CHEMINS_EXAMPLES}, {.display = display});
    EXPECT_EQ(run.exitStatus, 2);
    // Under the sanitizers, the report of Graphviz's suppressed leaks follows.
    EXPECT_EQ(run.err.rfind("chemins-dessiner: écriture impossible sur la sortie standard\n", 0), 0u)
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(svg));
  }
}

}  // namespace
}  // namespace chemins
