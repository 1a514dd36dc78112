// The built chemins-dessiner, run on real folders: what its SVG holds, read
// back with a real XML parser (python3's xml.etree, through svg_summary.py),
// against the edges the library's own search records; the size of its
// pictures; where it writes and what a failed write leaves; and that an
// unusable matrix or a usage error writes no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "families.h"
#include "layered_search.h"
#include "program_files.h"
#include "support.h"

namespace chemins {
namespace {

struct Finished {
  int status = -1;
  std::string output;
  std::string errors;
};

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Limits {
  rlim_t fileSize = RLIM_INFINITY;
  rlim_t addressSpace = RLIM_INFINITY;
};

// Runs `command` in the folder `scratch`, its standard output and error kept
// in files of /tmp so that neither can fill a pipe nor land in the folder.
Finished runCommand(const std::string& scratch, const std::vector<std::string>& command, Limits limits = {}) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  char outName[] = "/tmp/dessiner-out-XXXXXX";
  char errName[] = "/tmp/dessiner-err-XXXXXX";
  const int out = mkstemp(outName);
  const int err = mkstemp(errName);
  Finished run;
  const pid_t child = fork();
  if (child == 0) {
    const rlimit fileSize{limits.fileSize, limits.fileSize};
    const rlimit addressSpace{limits.addressSpace, limits.addressSpace};
    if (dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(scratch.c_str()) != 0 ||
        (limits.fileSize != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ||
        (limits.addressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &addressSpace) != 0)) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(out);
  close(err);
  run.output = contentsOf(outName);
  run.errors = contentsOf(errName);
  unlink(outName);
  unlink(errName);
  return run;
}

Finished runDessiner(const std::string& scratch, std::vector<std::string> arguments, Limits limits = {}) {
  arguments.insert(arguments.begin(), CHEMINS_DESSINER);
  return runCommand(scratch, arguments, limits);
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
  double y = 0;
};

// A column's heading, or a layer number on an edge: its text and where.
struct SvgText {
  std::string text;
  double x = 0;
  double y = 0;
};

// (layer, tail, head) of a selected edge, as the SVG shows it.
using ShownEdge = std::tuple<std::string, std::string, std::string>;

struct SvgSummary {
  int status = -1;
  std::string title;
  double width = 0;  // points
  double height = 0;
  std::map<std::string, SvgNode> nodes;  // by id
  std::vector<ShownEdge> selected;
  int roads = 0;
  std::vector<SvgText> headings;
  std::vector<SvgText> layerNumbers;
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
    if (f[0] == "size") {
      summary.width = std::stod(f.at(1));
      summary.height = std::stod(f.at(2));
    }
    if (f[0] == "node") summary.nodes[f.at(1)] = {f.at(2), std::stod(f.at(3)), f.at(4), std::stod(f.at(5))};
    if (f[0] == "heading") summary.headings.push_back({f.at(3), std::stod(f.at(1)), std::stod(f.at(2))});
    if (f[0] == "edge" && f.at(1).find("choisie") != std::string::npos) {
      summary.selected.emplace_back(f.at(4), f.at(2), f.at(3));
      summary.layerNumbers.push_back({f.at(4), std::stod(f.at(5)), std::stod(f.at(6))});
    }
    if (f[0] == "edge" && f.at(1).find("route") != std::string::npos) ++summary.roads;
  }
  return summary;
}

// The edges the library's search selects on folder/matrice.txt, in the SVG's
// terms.
std::vector<ShownEdge> recordedEdges(const std::string& folder, std::int32_t size) {
  RunState state;
  EXPECT_EQ(file_checks::loadMatrix(state, folder, size), file_checks::MatrixVerdict::Usable);
  std::vector<ShownEdge> shown;
  for (const file_checks::RecordedEdge& edge : file_checks::recordSearch(state, true).edges) {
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
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, svg + "\n");
  EXPECT_EQ(run.errors, "");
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
// Rennes (layer 3) with Angers, which no selected edge touches, beside its
// neighbour Tours of layer 2; Nantes, reached by count at the last layer with
// no edge into it.
TEST(Dessiner, ExampleColumnsFollowTheLayers) {
  const test::ScratchDir dir;
  ASSERT_EQ(runDessiner(dir.path, {CHEMINS_EXAMPLES}).status, 0);
  const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
  const std::vector<std::vector<int>> columns = {{1}, {2, 4}, {3, 5}, {7, 6}, {8}};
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

// The picture of each network fits within 32,767 pixels at 96 dpi on each
// side (24,575 points) and is at most three times as long as it is wide.
struct Network {
  const char* family;
  std::int32_t points;
};

const std::vector<Network> kNetworks = {{"grid", 49},     {"sparse", 50}, {"sparse", 300}, {"sparse", 301},
                                        {"sparse", 5000}, {"path", 300},  {"clique", 40}};

// The network's matrice.txt in `dir`; a clique is written as one.
void writeNetwork(const test::ScratchDir& dir, const Network& network) {
  if (network.family == std::string("clique")) {
    std::vector<test::Edge> edges;
    for (std::int32_t a = 1; a <= network.points; ++a) {
      for (std::int32_t b = a + 1; b <= network.points; ++b) edges.push_back({a, b});
    }
    dir.write("matrice.txt", test::matrixText(network.points, test::matrixOf(network.points, edges)));
    return;
  }
  const bench::Graph graph = bench::makeFamily(network.family, network.points, 1);
  std::FILE* matrix = std::fopen((dir.path + "/matrice.txt").c_str(), "wb");
  bench::writeMatrix(matrix, graph, {});
  std::fclose(matrix);
}

TEST(Dessiner, PicturesStayWithinTheBound) {
  for (const Network& network : kNetworks) {
    const test::ScratchDir dir;
    writeNetwork(dir, network);
    const std::string name = std::string(network.family) + " " + std::to_string(network.points);
    ASSERT_EQ(runDessiner(dir.path, {}).status, 0) << name;
    const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
    ASSERT_EQ(summary.status, 0) << name;
    EXPECT_LE(summary.width, 24575) << name;
    EXPECT_LE(summary.height, 24575) << name;
    EXPECT_LE(std::max(summary.width, summary.height), 3 * std::min(summary.width, summary.height)) << name;
  }
}

// The heading a reader finds for a point: in the row of headings nearest
// above it, the nearest one at its left or over it; "" when there is none.
// The headings of one band stand within a few points of one another (the
// double outline of point 1 and of the last point makes their columns a
// little taller), a band's height apart from the next band's.
std::string headingOver(const SvgSummary& summary, const SvgNode& node) {
  double row = -1e300;
  for (const SvgText& heading : summary.headings) {
    if (heading.y < node.y) row = std::max(row, heading.y);
  }
  const SvgText* found = nullptr;
  for (const SvgText& heading : summary.headings) {
    if (std::abs(heading.y - row) < 20 && heading.x <= node.x + 0.5 && (!found || heading.x > found->x)) {
      found = &heading;
    }
  }
  return found ? found->text : "";
}

std::int64_t rankOf(const SvgNode& node) {
  const std::size_t at = node.classes.find("rang");
  return std::stoll(node.classes.substr(at + 4));
}

// Every point, wherever the columns of its layer wrapped to, stands under
// the heading of its layer: "couche K" over the layer's first column, "couche
// K, suite" where a band begins inside it. The example's five layers have one
// column each.
TEST(Dessiner, EveryPointStandsUnderTheHeadingOfItsLayer) {
  std::size_t continued = 0;
  for (const Network& network : kNetworks) {
    const test::ScratchDir dir;
    writeNetwork(dir, network);
    const std::string name = std::string(network.family) + " " + std::to_string(network.points);
    ASSERT_EQ(runDessiner(dir.path, {}).status, 0) << name;
    const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
    const std::int64_t layers = std::stoll(summary.title.substr(summary.title.find(", ") + 2));
    for (const auto& [id, node] : summary.nodes) {
      const std::int64_t rank = rankOf(node);
      const std::string words = rank <= layers ? "couche " + std::to_string(rank) : "hors des couches";
      const std::string heading = headingOver(summary, node);
      EXPECT_TRUE(heading == words || heading == words + ", suite") << name << ", " << id << ": " << heading;
    }
    for (const SvgText& heading : summary.headings) continued += heading.text.ends_with(", suite") ? 1 : 0;
  }
  EXPECT_GT(continued, 0u) << "no network had a layer go on into another band";
  const test::ScratchDir dir;
  ASSERT_EQ(runDessiner(dir.path, {CHEMINS_EXAMPLES}).status, 0);
  const SvgSummary example = summaryOf(dir.path, dir.path + "/chemins.svg");
  std::vector<std::string> headings;
  for (const SvgText& heading : example.headings) headings.push_back(heading.text);
  EXPECT_EQ(headings, (std::vector<std::string>{"couche 0", "couche 1", "couche 2", "couche 3", "couche 4"}));
}

// The layer numbers of the arrows, 12-point digits, never print over one
// another, however many arrows meet at a point: on the example (the two 3s
// between Tours and Le Mans, the 3 and the 4 towards Rennes) and on networks
// of thousands of arrows.
TEST(Dessiner, LayerNumbersNeverPrintOverOneAnother) {
  std::vector<Network> networks = kNetworks;
  networks.push_back({"examples", 8});
  for (const Network& network : networks) {
    const test::ScratchDir dir;
    if (network.family != std::string("examples")) writeNetwork(dir, network);
    const std::string name = std::string(network.family) + " " + std::to_string(network.points);
    const std::vector<std::string> arguments = network.family == std::string("examples")
                                                   ? std::vector<std::string>{CHEMINS_EXAMPLES}
                                                   : std::vector<std::string>{};
    ASSERT_EQ(runDessiner(dir.path, arguments).status, 0) << name;
    const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
    const std::vector<SvgText>& numbers = summary.layerNumbers;
    ASSERT_FALSE(numbers.empty()) << name;
    std::size_t overlaps = 0;
    for (std::size_t a = 0; a < numbers.size(); ++a) {
      for (std::size_t b = a + 1; b < numbers.size(); ++b) {
        const double width = 3.5 * static_cast<double>(numbers[a].text.size() + numbers[b].text.size()) + 2;
        if (std::abs(numbers[a].x - numbers[b].x) < width && std::abs(numbers[a].y - numbers[b].y) < 12) {
          ++overlaps;
        }
      }
    }
    EXPECT_EQ(overlaps, 0u) << name;
  }
}

TEST(Dessiner, NumbersInsteadOfNamesAndTheProgramsWordsWhenTheLastPointIsUnreachable) {
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}})));
  dir.write("texte.txt", "Alfa\r\nBrav\r\nChar\r\n");
  const Finished run = runDessiner(dir.path, {"--sans-noms", dir.path});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "chemins.svg\n");
  const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
  ASSERT_EQ(summary.status, 0);
  EXPECT_TRUE(summary.selected.empty());
  EXPECT_NE(summary.title.find("Point 3 inaccessible depuis le point 1"), std::string::npos) << summary.title;
  for (const int point : {1, 2, 3}) {
    EXPECT_EQ(summary.nodes.at(tagged("point", point)).label, std::to_string(point));
  }
}

// A name is shown as the program reads it, less its padding: Graphviz's
// escapes and entities stay plain text, bytes that are not UTF-8 are written
// \xHH as in the verifier's messages, a control character becomes a blank; the XML stays well-formed
// throughout.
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
  const std::vector<std::string> labels = {"A&#1;B", "R&amp;D", "a\\N<b>", "Orl\\xE9ans",
                                           "x y",    "a b",     "c d"};
  for (std::size_t k = 0; k < labels.size(); ++k) {
    EXPECT_EQ(summary.nodes.at(tagged("point", static_cast<std::int64_t>(k) + 1)).label, labels[k]);
  }
}

// Names the program prints shifted (records of LF-only lines for a width
// that expects CR LF) are drawn as it prints them, with a warning that says
// what is wrong with the first of them and the verifier's verdict.
TEST(Dessiner, ShiftedNamesAreDrawnAsPrintedWithAWarning) {
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
  dir.write("texte.txt", "Alfa\nBrav\nChar\n");
  const Finished run = runDessiner(dir.path, {"-l", "3"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(
      run.errors,
      "chemins-dessiner : attention : texte.txt:2:1 : le nom du point 2 commence ici, mais le programme "
      "le lit à partir de 2:2 (largeur 3 : chaque ligne doit faire 6 octets, 4 octets de nom puis CR LF) "
      ": il lira « rav » suivi d'un saut de ligne\n"
      "chemins-dessiner : attention : texte.txt : largeur 3 (noms de 4 octets), 2 problèmes : les noms "
      "sont dessinés comme le programme les affichera ; « chemins-verifier » dit tout\n");
  const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
  EXPECT_EQ(summary.nodes.at("point2").label, "rav");
}

// Every edge of the graph is drawn once: faint, or as the arrows of the
// layers that selected it.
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

// A complete bipartite network, odd points against even ones, with point 1
// and the last point odd, selects every edge between its halves at layer 2:
// only the first edges of each layer are drawn, as many for each, and the
// title counts the others.
TEST(Dessiner, ManySelectedEdgesAreCutDownAndCounted) {
  constexpr std::int32_t kSize = 201;
  std::vector<test::Edge> edges;
  for (std::int32_t a = 1; a <= kSize; a += 2) {
    for (std::int32_t b = 2; b <= kSize; b += 2) edges.push_back({std::min(a, b), std::max(a, b)});
  }
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(kSize, test::matrixOf(kSize, edges)));
  ASSERT_EQ(runDessiner(dir.path, {}).status, 0);
  const SvgSummary summary = summaryOf(dir.path, dir.path + "/chemins.svg");
  const std::vector<ShownEdge> recorded = recordedEdges(dir.path, kSize);
  ASSERT_GT(recorded.size(), 2000u);
  EXPECT_LE(summary.selected.size(), 2000u);
  std::map<std::string, std::size_t> perLayer;
  for (const auto& [layer, tail, head] : summary.selected) ++perLayer[layer];
  EXPECT_EQ(perLayer.at("1"), 100u);  // layer 1 has 100 edges, within its share
  const std::string leftOut =
      std::to_string(recorded.size() - summary.selected.size()) + " autres arêtes choisies";
  EXPECT_NE(summary.title.find(leftOut), std::string::npos) << summary.title;
}

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;  // "DOSSIER" stands for the scratch folder
  const char* matrix;                  // nullptr: no matrice.txt
  int status;
  const char* errors;     // the start of what it says on standard error
  std::int32_t size = 0;  // for an unusable matrix, the size it is judged with
  // What stands at DOSSIER/matrice.txt instead of a file (then `matrix` is
  // ignored), and how the message ends.
  enum class Stand { File, Fifo, Device, Folder, Unreadable } stand = Stand::File;
  const char* ending = "";
};

// A FIFO has no writer, so a tool that opened it would wait for ever.
void standIn(const test::ScratchDir& dir, const Refusal& refusal) {
  const std::string path = dir.path + "/matrice.txt";
  switch (refusal.stand) {
    case Refusal::Stand::File:
      if (refusal.matrix != nullptr) dir.write("matrice.txt", refusal.matrix);
      break;
    case Refusal::Stand::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Refusal::Stand::Device:
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case Refusal::Stand::Folder:
      std::filesystem::create_directory(path);
      break;
    case Refusal::Stand::Unreadable:
      dir.write("matrice.txt", "0 1\n1 0\n");
      chmod(path.c_str(), 0);
      break;
  }
}

// An unusable matrix says why with the verifier's verdict under the tool's
// name, and which command tells where, on standard error; nothing to read and usage errors say so, also on
// standard error; none of them writes a file.
TEST(Dessiner, RefusalsWriteNoFile) {
  using Stand = Refusal::Stand;
  const std::vector<Refusal> refusals = {
      {"not symmetric, size from its first line",
       {"DOSSIER"},
       "0 1\n0 0\n",
       1,
       "chemins-dessiner : matrice.txt : ",
       2},
      {"short matrix, size given",
       {"-t", "3", "DOSSIER"},
       "0 1 0\n1 0 1\n",
       1,
       "chemins-dessiner : matrice.txt : ",
       3},
      {"no matrice.txt", {"DOSSIER"}, nullptr, 2, "chemins-dessiner : pas de fichier "},
      {"no such folder", {"DOSSIER/absent"}, nullptr, 2, "chemins-dessiner : dossier introuvable : "},
      {"unknown option", {"--couleur", "DOSSIER"}, "0 1\n1 0\n", 2, "chemins-dessiner : option inconnue"},
      {"size without a value", {"DOSSIER", "-t"}, "0 1\n1 0\n", 2, "chemins-dessiner : "},
      {"size not a number", {"-t", "8x", "DOSSIER"}, "0 1\n1 0\n", 2, "chemins-dessiner : "},
      {"two folders", {"DOSSIER", "DOSSIER"}, "0 1\n1 0\n", 2, "chemins-dessiner : un seul dossier"},
      {"a FIFO",
       {"DOSSIER"},
       nullptr,
       2,
       "chemins-dessiner : ",
       0,
       Stand::Fifo,
       "/matrice.txt n'est pas un fichier\n"},
      {"a FIFO, size given",
       {"-t", "2", "DOSSIER"},
       nullptr,
       2,
       "chemins-dessiner : ",
       0,
       Stand::Fifo,
       "/matrice.txt n'est pas un fichier\n"},
      {"/dev/zero",
       {"DOSSIER"},
       nullptr,
       2,
       "chemins-dessiner : ",
       0,
       Stand::Device,
       "/matrice.txt n'est pas un fichier\n"},
      {"a folder",
       {"DOSSIER"},
       nullptr,
       2,
       "chemins-dessiner : ",
       0,
       Stand::Folder,
       "/matrice.txt n'est pas un fichier\n"},
      {"unreadable",
       {"DOSSIER"},
       nullptr,
       2,
       "chemins-dessiner : ",
       0,
       Stand::Unreadable,
       "/matrice.txt : Permission non accordée\n"},
  };
  for (const Refusal& refusal : refusals) {
    // Root reads a file whatever its permissions.
    if (refusal.stand == Stand::Unreadable && geteuid() == 0) continue;
    const test::ScratchDir dir;
    standIn(dir, refusal);
    const std::string elsewhere = dir.path + "/ailleurs.svg";
    std::vector<std::string> arguments = {"-o", elsewhere};
    for (const std::string& argument : refusal.arguments) {
      arguments.push_back(argument.starts_with("DOSSIER") ? dir.path + argument.substr(7) : argument);
    }
    const Finished run = runDessiner(dir.path, arguments);
    EXPECT_EQ(run.status, refusal.status) << refusal.name;
    EXPECT_EQ(run.output, "") << refusal.name;
    EXPECT_EQ(run.errors.rfind(refusal.errors, 0), 0u) << refusal.name << ": " << run.errors;
    EXPECT_TRUE(run.errors.ends_with(refusal.ending)) << refusal.name << ": " << run.errors;
    if (refusal.status == 1) {
      EXPECT_EQ(run.errors, "chemins-dessiner : " + file_checks::matrixVerdictLine(dir.path, refusal.size) +
                                " : rien à dessiner ; « chemins-verifier " + dir.path +
                                " » dit où et pourquoi\n")
          << refusal.name;
    }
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
    EXPECT_EQ(run.err.rfind("chemins-dessiner : écriture impossible sur la sortie standard\n", 0), 0u)
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(svg));
  }
}

// "-o -" puts the drawing on standard output and no file anywhere.
TEST(Dessiner, DashWritesToStandardOutput) {
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(2, test::matrixOf(2, {{1, 2}})));
  const Finished run = runDessiner(dir.path, {"-o", "-"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("<svg"), std::string::npos);
  EXPECT_EQ(run.output.substr(run.output.size() - 7), "</svg>\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/-"));
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/chemins.svg"));
}

// What a destination is before and after a run: its kind, its target when a
// link, its bytes when a file, its entries when a folder.
std::string stateOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  std::string state = std::to_string(static_cast<int>(status.type()));
  if (std::filesystem::is_symlink(status)) {
    const std::string target = std::filesystem::read_symlink(path, error).string();
    state.append(" -> ").append(target).append(" ").append(contentsOf(target));
  } else if (std::filesystem::is_regular_file(status)) {
    state.append(" ").append(contentsOf(path));
  } else if (std::filesystem::is_directory(status)) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      entries.insert(entry.path().filename().string());
    }
    for (const std::string& entry : entries) state.append(" ").append(entry);
  }
  return state;
}

struct Destination {
  const char* name;
  std::string path;  // "DOSSIER/" stands for a scratch folder of its own
  bool writable;     // whether a run without a limit writes the drawing
};

// A failed write leaves each destination exactly as it was, and no file of
// the tool's behind it; a write that succeeds puts the whole drawing there,
// through a link to the file it points to. A file-size limit of 100 bytes
// makes every file write fail.
TEST(Dessiner, FailedWritesLeaveEveryDestinationAsItWas) {
  const bool root = geteuid() == 0;
  const std::vector<Destination> destinations = {
      {"a new file", "DOSSIER/nouveau.svg", true},
      {"an existing file", "DOSSIER/ancien.svg", true},
      {"a link to an existing file", "DOSSIER/lien.svg", true},
      {"a character device", "/dev/full", false},
      {"a folder", "DOSSIER/dossier", false},
      // As root every folder is writable, except one of the system's own.
      {"an unwritable folder", root ? "/proc/chemins.svg" : "DOSSIER/ferme/chemins.svg", false},
  };
  for (const Destination& destination : destinations) {
    for (const bool limited : {true, false}) {
      const test::ScratchDir dir;
      dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
      const test::ScratchDir place;
      std::string path = destination.path;
      if (path.starts_with("DOSSIER/")) path = place.path + path.substr(7);
      place.write("ancien.svg", "ancien dessin\n");
      std::filesystem::create_symlink(place.path + "/ancien.svg", place.path + "/lien.svg");
      std::filesystem::create_directory(place.path + "/dossier");
      std::filesystem::create_directory(place.path + "/ferme");
      std::filesystem::permissions(place.path + "/ferme",
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      const std::string before = stateOf(place.path);
      const std::string pathBefore = stateOf(path);
      std::error_code error;
      const std::filesystem::file_type kind = std::filesystem::symlink_status(path, error).type();
      const Finished run = runDessiner(dir.path, {"-o", path}, limited ? Limits{100} : Limits{});
      const std::string name = std::string(destination.name) + (limited ? ", limited" : "");
      if (!limited && destination.writable) {
        EXPECT_EQ(run.status, 0) << name << ": " << run.errors;
        // A link stays a link; a new file is a file.
        const std::filesystem::file_type expected =
            kind == std::filesystem::file_type::not_found ? std::filesystem::file_type::regular : kind;
        EXPECT_EQ(std::filesystem::symlink_status(path, error).type(), expected) << name;
        const std::string drawn = contentsOf(path);
        EXPECT_EQ(drawn.substr(drawn.size() - 7), "</svg>\n") << name;
      } else {
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.errors.rfind("chemins-dessiner : impossible d'écrire " + path + " : ", 0), 0u)
            << name << ": " << run.errors;
        EXPECT_EQ(stateOf(path), pathBefore) << name;
        EXPECT_EQ(stateOf(place.path), before) << name;
      }
      std::filesystem::permissions(place.path + "/ferme", std::filesystem::perms::owner_all);
    }
  }
}

// A destination that is one of the tool's own open descriptors, however it is
// named, is written through that descriptor where it stands, as "-" is: a
// file opened by the shell for appending keeps what it held, and gets the
// drawing after it; it is never replaced.
TEST(Dessiner, AnOwnDescriptorIsWrittenThroughNeverReplaced) {
  struct Case {
    const char* destination;
    const char* redirection;
  };
  const std::vector<Case> cases = {
      {"/dev/stdout", ">>journal.txt"},  {"/dev/stderr", "2>>journal.txt"},
      {"/dev/fd/5", "5>>journal.txt"},   {"/proc/self/fd/5", "5>>journal.txt"},
      {"journal.txt", ">>journal.txt"},  {"lien.txt", "7>>journal.txt"},
      {"/proc/self/fd/1", ">>lien.txt"},
  };
  for (const Case& c : cases) {
    const test::ScratchDir dir;
    dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
    dir.write("journal.txt", "avant\n");
    std::filesystem::create_symlink("journal.txt", dir.path + "/lien.txt");
    struct stat before {};
    ASSERT_EQ(stat((dir.path + "/journal.txt").c_str(), &before), 0);
    const std::string script = std::string("exec \"$0\" -o ") + c.destination + " . " + c.redirection;
    const Finished run = runCommand(dir.path, {"/bin/sh", "-c", script, CHEMINS_DESSINER});
    const std::string name = std::string(c.destination) + " " + c.redirection;
    EXPECT_EQ(run.status, 0) << name << ": " << run.errors;
    struct stat after {};
    ASSERT_EQ(stat((dir.path + "/journal.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << name;
    const std::string log = contentsOf(dir.path + "/journal.txt");
    EXPECT_EQ(log.rfind("avant\n<?xml", 0), 0u) << name << ": " << log.substr(0, 40);
    EXPECT_TRUE(log.ends_with("</svg>\n")) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "/lien.txt")) << name;
  }
}

// A file the user may not write, or whose owner is another user, is not
// replaced: a shell's ">" would not write the first, and a new file in its
// place would change hands. As root, the tool runs as user nobody in a folder
// open to all, beside files of root's.
TEST(Dessiner, RefusesToReplaceWhatTheUserMayNotWrite) {
  struct Case {
    const char* name;
    mode_t mode;
    bool othersOnly;  // a case only another user than the file's owner shows
  };
  const std::vector<Case> cases = {
      {"a read-only file", 0444, false},
      {"another user's file open to all", 0666, true},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    if (c.othersOnly && !root) continue;
    const test::ScratchDir dir;
    dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
    chmod(dir.path.c_str(), 0777);
    const std::string path = dir.write("ancien.svg", "ancien dessin\n");
    chmod(path.c_str(), c.mode);
    const test::CommandResult run = test::runCommandIn(dir.path, CHEMINS_DESSINER, {"-o", "ancien.svg", "."},
                                                       {.user = test::User::Other});
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_EQ(run.err.rfind("chemins-dessiner : impossible d'écrire ancien.svg : ", 0), 0u)
        << c.name << ": " << run.err;
    EXPECT_EQ(contentsOf(path), "ancien dessin\n") << c.name;
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, geteuid()) << c.name;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      names.insert(entry.path().filename().string());
    }
    names.erase("chemins-dessiner");  // the copy user nobody runs
    EXPECT_EQ(names, (std::set<std::string>{"ancien.svg", "matrice.txt"})) << c.name;
  }
}

// SIGINT, SIGTERM or SIGHUP while the drawing is being written end the tool
// by that signal, with the destination as it was and no temporary file left.
TEST(Dessiner, AnInterruptedWriteLeavesNothingBehind) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const test::ScratchDir dir;
    dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
    dir.write("ancien.svg", "ancien dessin\n");
    const test::Interrupted run = test::interruptMidWrite(
        dir.path, {CHEMINS_DESSINER, "-o", "ancien.svg", "."}, dir.path, ".chemins-dessiner-", signal);
    if (!run.happened) GTEST_SKIP() << "strace could not hold the write back";
    EXPECT_EQ(run.signal, signal);
    EXPECT_EQ(contentsOf(dir.path + "/ancien.svg"), "ancien dessin\n") << signal;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"ancien.svg", "matrice.txt"})) << signal;
  }
}

// Without -l, the width comes from the first line of texte.txt, read no
// further than the verifier reads it: a file of 50 GB without a line end
// (a first read of it all would pass the run's time limit) gives the width
// and the warning the verifier gives, at once.
TEST(Dessiner, AnEndlessFirstLineIsNotReadToItsEnd) {
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
  dir.write("texte.txt", "");
  std::filesystem::resize_file(dir.path + "/texte.txt", std::uintmax_t{50} << 30);
  const test::CommandResult run = test::runCommandIn(dir.path, CHEMINS_DESSINER, {"-o", "dessin.svg", "."});
  EXPECT_FALSE(run.hung);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("texte.txt : largeur 1048575, 1 problème"), std::string::npos) << run.err;
  const test::CommandResult verifier = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {"."});
  EXPECT_NE(verifier.out.find("texte.txt : largeur 1048575, 1 problème"), std::string::npos) << verifier.out;
}

// When the system will not start Graphviz's process (a limit of one process,
// as user nobody when the tests run as root), the tool says so in the
// system's words, not that memory ran short.
TEST(Dessiner, AGraphvizThatCannotStartIsSaidAsSuch) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is needed to limit the processes";
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
  const std::string copy = dir.path + "/chemins-dessiner";
  std::filesystem::copy_file(CHEMINS_DESSINER, copy);
  chmod(copy.c_str(), 0755);
  // The leak check of a sanitized build needs a thread of its own at exit,
  // which the limit refuses too: it is left out of this one run.
  const test::CommandResult run = test::runCommandIn(
      dir.path, "/usr/bin/env",
      {"ASAN_OPTIONS=detect_leaks=0", "/usr/bin/prlimit", "--nproc=1", copy, "-o", "-", "."},
      {.user = test::User::Other});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err.rfind("chemins-dessiner : impossible de lancer Graphviz : ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("mémoire"), std::string::npos) << run.err;
}

// A read error on the first read of matrice.txt says nothing of what the
// file holds: the tool gives the reason and status 2, as the verifier does,
// not a verdict on a matrix it could not read.
TEST(Dessiner, AFailedFirstReadIsTheReasonWithStatusTwo) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is needed to make the read fail";
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
  // The leak check of a sanitized build does not run under ptrace.
  const std::vector<std::string> strace = {"ASAN_OPTIONS=detect_leaks=0",
                                           "/usr/bin/strace",
                                           "-o",
                                           "/dev/null",
                                           "-P",
                                           dir.path + "/matrice.txt",
                                           "-e",
                                           "trace=read",
                                           "-e",
                                           "inject=read:error=EIO:when=1"};
  for (const std::string& tool : {std::string(CHEMINS_DESSINER), std::string(CHEMINS_VERIFIER)}) {
    std::vector<std::string> arguments = strace;
    arguments.insert(arguments.end(), {tool, "-o", "/dev/null", "."});
    if (tool == CHEMINS_VERIFIER) arguments.erase(arguments.end() - 3, arguments.end() - 1);
    const test::CommandResult run = test::runCommandIn(dir.path, "/usr/bin/env", arguments);
    EXPECT_EQ(run.exitStatus, 2) << tool << ": " << run.err;
    EXPECT_NE(run.err.find(" : ./matrice.txt : "), std::string::npos) << tool << ": " << run.err;
    EXPECT_EQ(run.err.find("non utilisable"), std::string::npos) << tool << ": " << run.err;
  }
}

// Address-space limits from below the loader's minimum up to a run that
// needs no more, in steps of 64 KiB, on a network whose layout needs some
// 17 MiB: once the tool starts at all, every run ends with the whole drawing
// and status 0, or with the memory message alone, status 1 and no file. Then,
// in steps of 128 KiB, a matrix of 3,000 points (18 MB) that eight threads
// read at once and run short on together: the message must still come once,
// or, when the matrix's own storage could not be had, the verdict that says
// so.
struct ShortDrawing {
  std::int32_t points;
  unsigned threads;  // CHEMINS_THREADS, 0 to leave it as it is
  bool storageCanBeShort;
  rlim_t step;
};

void sweepDrawing(const ShortDrawing& subject) {
  const test::ChildThreads threads(subject.threads);
  const test::ScratchDir dir;
  std::FILE* matrix = std::fopen((dir.path + "/matrice.txt").c_str(), "wb");
  bench::writeMatrix(matrix, bench::makeFamily("sparse", subject.points, 1), {});
  std::fclose(matrix);
  const std::string storageShort =
      "chemins-dessiner : matrice.txt : non vérifiable, pas assez de mémoire pour ";
  bool started = false;
  int drawn = 0;
  for (rlim_t limit = 4 << 20; limit <= 48 << 20 && drawn < 8; limit += subject.step) {
    std::filesystem::remove(dir.path + "/chemins.svg");
    const Finished run = runDessiner(dir.path, {}, Limits{RLIM_INFINITY, limit});
    // Below the loader's minimum the tool never starts (status 127).
    started = started || run.status != 127;
    if (!started) continue;
    const std::string drawing = contentsOf(dir.path + "/chemins.svg");
    if (run.status == 0) {
      ++drawn;
      EXPECT_EQ(drawing.substr(drawing.size() - 7), "</svg>\n") << limit;
      continue;
    }
    EXPECT_EQ(run.status, 1) << limit;
    EXPECT_EQ(drawing, "") << limit;
    const bool storage = subject.storageCanBeShort && run.errors.rfind(storageShort, 0) == 0 &&
                         run.errors.find('\n') + 1 == run.errors.size();
    if (!storage) {
      EXPECT_EQ(run.errors, "chemins-dessiner : pas assez de mémoire pour faire le dessin\n") << limit;
    }
  }
  EXPECT_TRUE(started);
  EXPECT_EQ(drawn, 8) << "no limit up to 48 MiB was enough";
}

TEST(Dessiner, EveryAddressSpaceLimitEndsWithTheDrawingOrTheMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
  sweepDrawing({300, 0, false, 64 << 10});
  sweepDrawing({3000, 8, true, 128 << 10});
}

// The first program of `names` found on PATH, or "".
std::string onPath(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    for (const std::string& name : names) {
      const std::string candidate = folder + "/" + name;
      if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return {};
}

// The page as headless Chromium has it once its script has run, opened at
// `fragment`; a fresh profile each time, and nothing fetched from anywhere.
std::string pageInChromium(const std::string& chromium, const std::string& scratch, const std::string& page,
                           const std::string& fragment) {
  const test::ScratchDir profile;
  std::vector<std::string> command = {chromium,
                                      "--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile.path};
  // Chromium's sandbox refuses to start as root.
  if (geteuid() == 0) command.push_back("--no-sandbox");
  command.push_back("--dump-dom");
  command.push_back("file://" + page + fragment);
  const std::string timeout = onPath({"timeout"});
  if (!timeout.empty()) command.insert(command.begin(), {timeout, "120"});
  return runCommand(scratch, command).output;
}

// Each selected edge's opening tag in the page: its layer, and whether it is
// hidden or emphasised.
struct PageEdge {
  std::string layer;
  bool hidden = false;
  bool emphasised = false;
};

std::vector<PageEdge> pageEdges(const std::string& dom) {
  std::vector<PageEdge> edges;
  const std::string marker = "class=\"edge choisie couche";
  for (std::size_t at = dom.find(marker); at != std::string::npos; at = dom.find(marker, at + 1)) {
    const std::string tag = dom.substr(at, dom.find('>', at) - at);
    const std::size_t layerStart = marker.size();
    const std::string layer =
        tag.substr(layerStart, tag.find_first_not_of("0123456789", layerStart) - layerStart);
    edges.push_back(
        {layer, tag.find("display: none") != std::string::npos, tag.find("actuelle") != std::string::npos});
  }
  return edges;
}

// The example's page opened at layers 1 and 4 in a real browser: the arrows
// of layer 4 hidden at layer 1, shown and emphasised at layer 4, and the line
// of what the program printed at that layer the only one shown.
TEST(DessinerPage, ChromiumStepsThroughTheExampleLayers) {
  const std::string chromium = onPath({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: the page is not tried in a browser";
  const test::ScratchDir dir;
  ASSERT_EQ(runDessiner(dir.path, {"--html", CHEMINS_EXAMPLES}).status, 0);
  const std::string page = dir.path + "/chemins.html";
  for (const int layer : {1, 4}) {
    const std::string dom = pageInChromium(chromium, dir.path, page, "#couche=" + std::to_string(layer));
    const std::vector<PageEdge> edges = pageEdges(dom);
    ASSERT_EQ(edges.size(), 10u) << "layer " << layer << ":\n" << dom.substr(0, 2000);
    for (const PageEdge& edge : edges) {
      const int edgeLayer = std::stoi(edge.layer);
      EXPECT_EQ(edge.hidden, edgeLayer > layer) << "layer " << layer << ", edge of layer " << edgeLayer;
      EXPECT_EQ(edge.emphasised, edgeLayer == layer) << "layer " << layer << ", edge of layer " << edgeLayer;
    }
    const std::string shown =
        "<p data-couche=\"" + std::to_string(layer) + "\">Couche " + std::to_string(layer);
    EXPECT_NE(dom.find(shown), std::string::npos) << "layer " << layer;
    EXPECT_EQ(dom.find("<p data-couche=\"" + std::to_string(5 - layer) + "\">"), std::string::npos);
  }
}

// The page in headless Chromium, driven by page_keys.py through `actions`.
Finished drivePage(const std::string& chromium, const std::string& scratch, const std::string& page,
                   const std::vector<std::string>& actions) {
  std::vector<std::string> command = {CHEMINS_PYTHON, CHEMINS_PAGE_KEYS, chromium, "file://" + page};
  command.insert(command.end(), actions.begin(), actions.end());
  const std::string timeout = onPath({"timeout"});
  if (!timeout.empty()) command.insert(command.begin(), {timeout, "120"});
  return runCommand(scratch, command);
}

// A page of 2,000 points opens at the picture's real size, its names as
// large as the SVG's own and the picture scrolled in its frame; "Tout voir"
// fits it into the frame, "Taille réelle" brings it back. The example, small
// enough to be read whole, opens whole at its real size.
TEST(DessinerPage, ALargePageOpensReadableAndZooms) {
  const std::string chromium = onPath({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: the page is not tried in a browser";
  const test::ScratchDir dir;
  writeNetwork(dir, {"sparse", 2000});
  ASSERT_EQ(runDessiner(dir.path, {"--html", "-o", "grand.html"}).status, 0);
  const Finished large = drivePage(chromium, dir.path, dir.path + "/grand.html",
                                   {"zoom", "click:ajuster", "zoom", "click:reelle", "zoom"});
  ASSERT_EQ(large.status, 0) << large.errors;
  std::stringstream lines(large.output);
  std::vector<std::vector<std::string>> reads;
  for (std::string line; std::getline(lines, line);) reads.push_back(fieldsOf(line));
  ASSERT_EQ(reads.size(), 3u) << large.output;
  EXPECT_EQ(reads[0][0], "100 %");
  EXPECT_EQ(reads[0][1], "1") << "the real size fits the frame: the test's network is too small";
  EXPECT_GE(std::stoi(reads[0][2]), 14) << "point 1's name on the screen, in pixels";
  EXPECT_EQ(reads[1][1], "0") << "the whole picture is wider than its frame";
  EXPECT_LT(std::stoi(reads[1][2]), 14);
  EXPECT_EQ(reads[2], reads[0]);
  ASSERT_EQ(runDessiner(dir.path, {"--html", "-o", "exemple.html", CHEMINS_EXAMPLES}).status, 0);
  const Finished example = drivePage(chromium, dir.path, dir.path + "/exemple.html", {"zoom"});
  EXPECT_EQ(example.output.substr(0, example.output.rfind('\t')), "100 %\t0") << example.errors;
}

// The example's page in a real browser, driven by key presses as a person
// types them (page_keys.py): it opens at layer 0, which names point 1, and
// each arrow moves one layer, with the focus on the page, on the slider
// (which moves itself on the arrows too) or on a button, up to the last layer
// and no further.
TEST(DessinerPage, EachArrowKeyMovesOneLayerWhereverTheFocusIs) {
  const std::string chromium = onPath({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: the page is not tried in a browser";
  const test::ScratchDir dir;
  ASSERT_EQ(runDessiner(dir.path, {"--html", CHEMINS_EXAMPLES}).status, 0);
  const std::vector<std::string> actions = {
      "read", "text",           "key:ArrowRight", "read",          "key:ArrowRight",
      "read", "focus:curseur",  "key:ArrowRight", "read",          "key:ArrowRight",
      "read", "key:ArrowRight", "read",           "key:ArrowLeft", "read",
      "blur", "key:ArrowLeft",  "read",           "focus:apres",   "key:ArrowLeft",
      "read", "focus:curseur",  "key:ArrowLeft",  "read"};
  const Finished run = drivePage(chromium, dir.path, dir.path + "/chemins.html", actions);
  ASSERT_EQ(run.status, 0) << run.errors;
  // The layer shown, the slider's value, the layers of the lines shown.
  EXPECT_EQ(run.output,
            "0\t0\t0\n"
            "Couche 0 : Paris (point 1).\n"
            "1\t1\t1\n2\t2\t2\n"
            "3\t3\t3\n4\t4\t4\n4\t4\t4\n3\t3\t3\n"
            "2\t2\t2\n"
            "1\t1\t1\n"
            "0\t0\t0\n");
}

// Whether `attribute` follows a blank inside some tag of `markup`.
bool inSomeTag(const std::string& markup, const std::string& attribute) {
  for (std::size_t open = markup.find('<'); open != std::string::npos; open = markup.find('<', open + 1)) {
    const std::string tag = markup.substr(open, markup.find('>', open) - open);
    for (const char blank : {' ', '\n', '\t', '\r', '/'}) {
      if (tag.find(std::string(1, blank) + attribute) != std::string::npos) return true;
    }
  }
  return false;
}

// The program's words after its last layer ("Point 4 jamais atteint, ...")
// belong to that layer on the page, and to no other: counts that cancel
// through a negative cell end the search after three layers.
TEST(DessinerPage, TheEndMessageIsUnderTheLastLayer) {
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(4, test::matrixOf(4, {{1, 2}, {1, 3}, {2, 4}, {3, 4, -1}})));
  ASSERT_EQ(runDessiner(dir.path, {"--html"}).status, 0);
  const std::string page = contentsOf(dir.path + "/chemins.html");
  const std::string message = "Point 4 jamais atteint, compte toujours nul";
  std::map<int, std::string> texts;
  for (std::size_t at = page.find("<p data-couche=\""); at != std::string::npos;
       at = page.find("<p data-couche=\"", at + 1)) {
    const std::size_t start = page.find('>', at) + 1;
    texts[std::stoi(page.substr(at + 16))] = page.substr(start, page.find("</p>", start) - start);
  }
  ASSERT_EQ(texts.size(), 4u) << page;
  for (const auto& [layer, text] : texts) {
    EXPECT_EQ(text.find(message) != std::string::npos, layer == 3) << layer << ": " << text;
  }
  EXPECT_EQ(texts[3], "Couche 3 : \n" + message);
}

// Names made of markup show as text: the page runs its own script alone and
// no element gets an attribute from a name.
TEST(DessinerPage, NamesStayText) {
  const test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(3, test::matrixOf(3, {{1, 2}, {2, 3}})));
  dir.write("texte.txt",
            "<script>alert(1)</script>\r\n\"onload=alert(1) x=\"  \r\n<img src=x onerror=1>\r\n");
  ASSERT_EQ(runDessiner(dir.path, {"--html", "-l", "25"}).status, 0);
  const std::string page = contentsOf(dir.path + "/chemins.html");
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  const std::string chromium = onPath({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: the page is not tried in a browser";
  const std::string dom = pageInChromium(chromium, dir.path, dir.path + "/chemins.html", "#couche=2");
  std::size_t scripts = 0;
  for (std::size_t at = dom.find("<script"); at != std::string::npos; at = dom.find("<script", at + 1))
    ++scripts;
  EXPECT_EQ(scripts, 1u);
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  EXPECT_FALSE(inSomeTag(dom, "onload=") || inSomeTag(dom, "onerror=")) << "an attribute from a name";
  EXPECT_NE(dom.find("Couche 2 : "), std::string::npos) << "the page's own script did not run";
}

}  // namespace
}  // namespace chemins
