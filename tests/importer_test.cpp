// The built chemins-importer, run in scratch folders, and the program run on
// what it writes: the two-line session a user runs, the example network from
// each format giving the example's own session byte for byte, random networks
// giving the edges the program finds on their matrix written directly, and
// that existing files are never overwritten without --force nor left changed
// by a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "families.h"
#include "support.h"
#include "utf8.h"

namespace chemins {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

test::CommandResult importer(const std::string& dir, const std::vector<std::string>& arguments) {
  return test::runCommandIn(dir, CHEMINS_IMPORTER, arguments);
}

// Every `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The answers the importer printed ("réponses : 8, 1, 7"), as the program's
// console reads them.
std::string answersOf(const std::string& out) {
  const std::string mark = "réponses : ";
  const std::size_t at = out.rfind(mark);
  EXPECT_NE(at, std::string::npos) << out;
  if (at == std::string::npos) return {};
  const std::string line = out.substr(at + mark.size(), out.find('\n', at) - at - mark.size());
  return replaced(line, ", ", "\n") + "\n";
}

// What the program prints after the dialogue, in `dir`.
std::string layers(const std::string& dir, const std::string& answers) {
  const test::ProgramResult run = test::runProgramIn(dir, answers);
  EXPECT_EQ(run.exitStatus, 0);
  const std::size_t blank = run.output.find('\n');
  return blank == std::string::npos ? run.output : run.output.substr(blank + 1);
}

const std::string kExampleLayers = test::namedLines({
    {{"Paris   ", "Orleans "}, {"Paris   ", "Chartres"}},
    {{"Orleans ", "Tours   "}, {"Chartres", "Le Mans "}},
    {{"Le Mans ", "Tours   "}, {"Tours   ", "Le Mans "}, {"Le Mans ", "Rennes  "}},
    {{"Tours   ", "Orleans "}, {"Le Mans ", "Chartres"}, {"Le Mans ", "Rennes  "}},
});

TEST(Importer, TheTwoLineSessionWithAccentedNames) {
  test::ScratchDir dir;
  std::filesystem::copy_file(std::string(CHEMINS_EXAMPLES) + "/routes.csv", dir.path + "/routes.csv");
  const test::CommandResult run =
      importer(dir.path, {"routes.csv", "--depart", "Paris", "--arrivee", "Nantes"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("routes.csv : 8 points, 10 arêtes\n"), std::string::npos) << run.out;
  EXPECT_EQ(answersOf(run.out), "8\n1\n7\n");
  const std::string expected = replaced(kExampleLayers, "Orleans ", "Orléans");
  EXPECT_EQ(layers(dir.path, answersOf(run.out)), expected);
  EXPECT_EQ(layers(CHEMINS_EXAMPLES, "8\n1\n7\n"), kExampleLayers) << "the example folder itself";
  std::string block = "    $ chemins-importer routes.csv --depart Paris --arrivee Nantes\n";
  for (std::size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
    block += "    " + run.out.substr(at, run.out.find('\n', at) - at + 1);
  }
  EXPECT_NE(contents(CHEMINS_README).find(block + "    $ chemins\n"), std::string::npos) << "README shows\n"
                                                                                         << block;
}

const std::string kExampleDot =
    "graph routes {\n  Paris -- Orleans -- Tours;\n  Paris -- Chartres -- \"Le Mans\";\n"
    "  Tours -- \"Le Mans\"; Tours -- Angers; \"Le Mans\" -- Angers; \"Le Mans\" -- Rennes;\n"
    "  Angers -- Nantes; Rennes -- Nantes;\n}\n";

std::string exampleGraphml() {
  const char* names[] = {"Paris", "Orleans", "Tours", "Chartres", "Le Mans", "Angers", "Rennes", "Nantes"};
  const int edges[][2] = {{0, 1}, {1, 2}, {0, 3}, {3, 4}, {2, 4}, {2, 5}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml "
      "xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
      "  <key id=\"d0\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
      "  <graph id=\"routes\" edgedefault=\"undirected\">\n";
  for (int k = 0; k < 8; ++k) {
    text += "    <node id=\"n" + std::to_string(k) + "\"><data key=\"d0\">" + names[k] + "</data></node>\n";
  }
  for (const auto& edge : edges) {
    text += "    <edge source=\"n" + std::to_string(edge[1]) + "\" target=\"n" + std::to_string(edge[0]) +
            "\"/>\n";
  }
  return text + "  </graph>\n</graphml>\n";
}

// The example as a Graphviz file and as GraphML: the same two files as the
// example folder's (its matrix has CR LF line ends, the importer's LF), and
// so the same session.
TEST(Importer, TheExampleFromEachFormatGivesTheExampleSession) {
  const std::vector<std::pair<std::string, std::string>> inputs = {{"routes.gv", kExampleDot},
                                                                   {"routes.graphml", exampleGraphml()}};
  for (const auto& [file, text] : inputs) {
    test::ScratchDir dir;
    dir.write(file, text);
    const test::CommandResult run = importer(dir.path, {file, "ici"});
    ASSERT_EQ(run.exitStatus, 0) << file << "\n" << run.out << run.err;
    EXPECT_EQ(answersOf(run.out), "8\n1\n7\n") << file;
    EXPECT_EQ(contents(dir.path + "/ici/matrice.txt"),
              replaced(contents(std::string(CHEMINS_EXAMPLES) + "/matrice.txt"), "\r", ""));
    EXPECT_EQ(contents(dir.path + "/ici/texte.txt"), contents(std::string(CHEMINS_EXAMPLES) + "/texte.txt"));
    EXPECT_EQ(layers(dir.path + "/ici", "8\n1\n7\n"), kExampleLayers) << file;
  }
}

// Each line of a run as the edges it shows, by the points' original numbers
// (a name "v7" is point 7), sorted: the order within a line follows the
// numbering, which the import changes. Other lines stay as they are.
std::vector<std::string> edgesByLine(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    std::vector<std::string> found;
    for (std::size_t from = 0, edgeEnd; (edgeEnd = line.find(test::kEdgeEnd, from)) != std::string::npos;
         from = edgeEnd + test::kEdgeEnd.size()) {
      const std::string edge =
          replaced(replaced(line.substr(from, edgeEnd - from), std::string(test::kEdgePoint), ""), "v", "");
      const std::size_t arrow = edge.find(test::kEdgeArrow);
      std::string source = edge.substr(0, arrow);
      source.erase(source.find_last_not_of(' ') + 1);
      std::string destination = edge.substr(arrow + test::kEdgeArrow.size());
      destination.erase(destination.find_last_not_of(' ') + 1);
      found.push_back(source + "-" + destination);
    }
    std::sort(found.begin(), found.end());
    std::string joined;
    for (const std::string& one : found) joined += one + " ";
    lines.push_back(found.empty() ? line : joined);
    at = end + 1;
  }
  return lines;
}

// A random network as an edge list in a random order, each edge either way
// round, isolated points on lines of their own, under a header.
std::string edgeListOf(std::int32_t size, const std::vector<test::Edge>& edges, std::mt19937& random) {
  std::vector<std::string> lines;
  std::vector<bool> linked(static_cast<std::size_t>(size) + 1, false);
  for (const test::Edge& e : edges) {
    const bool turned = random() % 2 == 0;
    std::string line = "v";
    line += std::to_string(turned ? e.b : e.a);
    line += ";v";
    line += std::to_string(turned ? e.a : e.b);
    if (e.value != 1 || random() % 2 == 0) {
      line += ";";
      line += std::to_string(e.value);
    }
    lines.push_back(line);
    linked[static_cast<std::size_t>(e.a)] = linked[static_cast<std::size_t>(e.b)] = true;
  }
  for (std::int32_t point = 1; point <= size; ++point) {
    if (!linked[static_cast<std::size_t>(point)])
      lines.push_back(std::string("v").append(std::to_string(point)));
  }
  std::shuffle(lines.begin(), lines.end(), random);
  std::string text = "# réseau au hasard\nde;à\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(Importer, RandomNetworksGiveTheEdgesOfTheirMatrix) {
  std::mt19937 random(2026);
  for (int round = 0; round < 24; ++round) {
    const std::int32_t size = 2 + static_cast<std::int32_t>(random() % 30);
    const auto density = 2 + random() % 6;
    std::vector<test::Edge> edges;
    for (std::int32_t a = 1; a <= size; ++a) {
      for (std::int32_t b = a + 1; b <= size; ++b) {
        if (random() % density == 0) edges.push_back({a, b, random() % 8 == 0 ? -1 : 1});
      }
    }
    test::ScratchDir direct;
    direct.write("matrice.txt", test::matrixText(size, test::matrixOf(size, edges)));
    test::ScratchDir imported;
    imported.write("reseau.csv", edgeListOf(size, edges, random));
    const test::CommandResult run =
        importer(imported.path,
                 {"--depart", "v1", "--arrivee=v" + std::to_string(size), "--valeur", "3", "reseau.csv"});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const std::string answers = answersOf(run.out);
    ASSERT_TRUE(answers.starts_with(std::to_string(size) + "\n")) << run.out;
    EXPECT_EQ(edgesByLine(layers(imported.path, answers)),
              edgesByLine(layers(direct.path, std::to_string(size) + "\n0\n")))
        << "round " << round << "\n"
        << contents(imported.path + "/reseau.csv");
  }
}

TEST(Importer, NeverOverwritesWithoutForce) {
  test::ScratchDir dir;
  dir.write("r.csv", "a;b\n");
  dir.write("texte.txt", "ancien\n");
  const test::CommandResult refused = importer(dir.path, {"r.csv"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("chemins-importer : ./texte.txt existe déjà : --force pour le remplacer"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"r.csv", "texte.txt"})) << "nothing written";
  EXPECT_EQ(contents(dir.path + "/texte.txt"), "ancien\n");

  const test::CommandResult forced = importer(dir.path, {"--force", "r.csv"});
  EXPECT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_EQ(contents(dir.path + "/texte.txt"), "a\r\nb\r\n");
  EXPECT_EQ(contents(dir.path + "/matrice.txt"), "0 1\n1 0\n");
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"matrice.txt", "r.csv", "texte.txt"}));
}

// A link in the folder is replaced, never followed: the file it points to
// keeps its bytes, with --force and without.
TEST(Importer, ReplacesLinksNeverWritesThroughThem) {
  test::ScratchDir dir;
  dir.write("r.csv", "a;b\n");
  dir.write("precieux", "à garder\n");
  ASSERT_EQ(symlink((dir.path + "/precieux").c_str(), (dir.path + "/matrice.txt").c_str()), 0);
  EXPECT_EQ(importer(dir.path, {"r.csv"}).exitStatus, 1);
  EXPECT_EQ(importer(dir.path, {"r.csv", "--force"}).exitStatus, 0);
  EXPECT_EQ(contents(dir.path + "/precieux"), "à garder\n");
  struct stat status {};
  ASSERT_EQ(lstat((dir.path + "/matrice.txt").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
}

// Failures once writing has begun: a file that cannot be placed (texte.txt
// is a folder, so the matrix already renamed is put back) and a disk that is
// full (a file size limit). The old files keep their bytes and no temporary
// file is left.
TEST(Importer, AFailureLeavesTheOldFilesAsTheyWere) {
  for (const bool full : {false, true}) {
    test::ScratchDir dir;
    dir.write("r.csv", "a;b\nb;c\n" + std::string(2000, '#') + "\n");
    dir.write("matrice.txt", "ancienne matrice\n");
    if (full) {
      dir.write("texte.txt", "anciens noms\n");
    } else {
      mkdir((dir.path + "/texte.txt").c_str(), 0755);
      dir.write("texte.txt/dedans", "");
    }
    const std::vector<std::string> before = entries(dir.path);
    const test::CommandResult run =
        full ? test::runCommandIn(
                   dir.path, "/bin/sh",
                   {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" --force r.csv", CHEMINS_IMPORTER})
             : importer(dir.path, {"--force", "r.csv"});
    EXPECT_EQ(run.exitStatus, 1) << full << run.out << run.err;
    EXPECT_NE(run.err.find("rien n'a été changé"), std::string::npos) << run.err;
    EXPECT_EQ(entries(dir.path), before) << full;
    EXPECT_EQ(contents(dir.path + "/matrice.txt"), "ancienne matrice\n") << full;
    if (full) {
      EXPECT_EQ(contents(dir.path + "/texte.txt"), "anciens noms\n");
    }
  }
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;  // r.csv
  int status;
  std::string error;  // on standard error
};

// Ctrl-C (or SIGTERM, or the terminal gone) while the new files are written
// ends the import by that signal with the old files as they were and no
// hidden file of its own left in the folder.
TEST(Importer, AnInterruptedImportLeavesNothingBehind) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    test::ScratchDir dir;
    dir.write("r.csv", "a;b\nb;c\n");
    dir.write("matrice.txt", "ancienne matrice\n");
    dir.write("texte.txt", "anciens noms\n");
    const std::vector<std::string> before = entries(dir.path);
    const test::Interrupted run = test::interruptMidWrite(dir.path, {CHEMINS_IMPORTER, "--force", "r.csv"},
                                                          dir.path, ".matrice.txt.", signal);
    if (!run.happened) GTEST_SKIP() << "strace could not hold the write back";
    EXPECT_EQ(run.signal, signal);
    EXPECT_EQ(entries(dir.path), before) << signal;
    EXPECT_EQ(contents(dir.path + "/matrice.txt"), "ancienne matrice\n") << signal;
    EXPECT_EQ(contents(dir.path + "/texte.txt"), "anciens noms\n") << signal;
  }
}

// The leak check of a sanitizer build cannot run under ptrace: it is left out
// of a child that strace runs.
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// Every rename failing from the second on, as on a file system gone
// read-only: the new matrix is in place and its undo failed too. The import
// says which file is new and where the old one stayed, with status 3, never
// that nothing changed.
TEST(Importer, AHalfPlacedPairIsSaidAsItIs) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is needed to make rename fail";
  test::ScratchDir dir;
  dir.write("r.csv", "a;b\nb;c\n");
  dir.write("matrice.txt", "ancienne matrice\n");
  dir.write("texte.txt", "anciens noms\n");
  const test::CommandResult run =
      test::runCommandIn(dir.path, "/usr/bin/strace",
                         {"-o", "/dev/null", "-E", kNoLeakCheck, "-e", "trace=rename", "-e",
                          "inject=rename:error=EIO:when=2+", CHEMINS_IMPORTER, "--force", "r.csv"});
  EXPECT_EQ(run.exitStatus, 3) << run.err;
  EXPECT_EQ(run.err.find("rien n'a été changé"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("./matrice.txt est le nouveau, l'ancien est resté sous ./.matrice.txt."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("./texte.txt n'a pas changé"), std::string::npos) << run.err;
  EXPECT_EQ(contents(dir.path + "/texte.txt"), "anciens noms\n");
  EXPECT_NE(contents(dir.path + "/matrice.txt"), "ancienne matrice\n");
}

// --depuis reads of texte.txt only what the records of the matrix's points
// can reach: a device, a pipe or a file of gigabytes without a line end is
// refused at once (under a limit of 1 GiB of memory and the run's time limit,
// which reading them whole would pass), and what lies after the last record,
// however much, is never read.
TEST(Importer, FromAFolderReadsOnlyWhatTheRecordsReach) {
  struct Case {
    const char* name;
    const char* kind;      // how texte.txt is made
    const char* expected;  // in the error; empty when the import goes through
  };
  const std::vector<Case> cases = {
      {"a link to /dev/zero", "zero", "ce n'est pas un fichier ordinaire"},
      {"a named pipe", "pipe", "ce n'est pas un fichier ordinaire"},
      {"50 GB without a line end", "sparse", "texte.txt, ligne 1 : plus de 4000 octets sans fin de ligne"},
      {"a long second line", "second", "texte.txt, ligne 2 : plus de 4000 octets sans fin de ligne"},
      {"50 GB after the last name", "after", ""},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    dir.write("matrice.txt", "0 1 0\n1 0 1\n0 1 0\n");
    const std::string names = dir.path + "/texte.txt";
    const std::string kind = c.kind;
    if (kind == "zero") std::filesystem::create_symlink("/dev/zero", names);
    if (kind == "pipe") {
      ASSERT_EQ(mkfifo(names.c_str(), 0644), 0);
    }
    if (kind == "second") dir.write("texte.txt", "Orléans\n");
    if (kind == "after") dir.write("texte.txt", "Orléans\nTours\nBlois\n");
    if (kind == "sparse" || kind == "second" || kind == "after") {
      if (kind == "sparse") dir.write("texte.txt", "");
      std::filesystem::resize_file(names, std::uintmax_t{50} << 30);
    }
    test::ChildSetup setup;
#if !defined(__SANITIZE_ADDRESS__)
    setup.addressSpaceBytes = std::uint64_t{1} << 30;
#endif
    const test::CommandResult run =
        test::runCommandIn(dir.path, CHEMINS_IMPORTER, {"--depuis", ".", "sortie"}, setup);
    EXPECT_FALSE(run.hung) << c.name;
    if (c.expected[0] == '\0') {
      EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
      EXPECT_EQ(contents(dir.path + "/sortie/texte.txt"), "Orléans\r\nTours   \r\nBlois   \r\n") << c.name;
      continue;
    }
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/sortie")) << c.name;
  }
}

// Names that would drive a terminal (an ESC sequence, OSC 52 writing the
// clipboard, the C1 CSI, a right-to-left override, a byte that is not UTF-8)
// reach neither output raw, in any of the lines that quote names: each line
// is as the verifier would show it, with the escapes in place.
TEST(Importer, NamesNeverReachTheTerminalRaw) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string escape;  // what stands for the hostile bytes in the output
  };
  const std::string red = "\x1B[31mrouge";
  const std::string csi =
      "\xC2\x9B"
      "2J";
  const std::string reversed =
      "a\xE2\x80\xAE"
      "b";
  const std::string clipboard = "\x1B]52;c;SGVsbG8=\a";
  const std::vector<Case> cases = {
      {"a duplicate and the unreachable last point", {"r.csv", "un"}, "\\x1B[31mrouge"},
      {"a loop", {"r.csv", "deux"}, "a\\u{202E}b"},
      {"a duplicate's other end", {"r.csv", "trois"}, "\\u{9B}2J"},
      {"an unknown --depart, on standard error",
       {"--depart", clipboard, "r.csv", "quatre"},
       "\\x1B]52;c;SGVsbG8=\\x07"},
      {"a byte that is not UTF-8, on standard error", {"s.csv", "cinq"}, "\\xFF"},
  };
  test::ScratchDir dir;
  dir.write("r.csv", red + ";" + csi + "\n" + csi + ";" + red + "\n" + reversed + ";" + reversed + "\nz;c\n");
  dir.write("s.csv", "a;b\nz\xFF;c\n");
  for (const Case& c : cases) {
    const test::CommandResult run = importer(dir.path, c.arguments);
    const std::string said = run.out + run.err;
    std::stringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(utf8::displayed(line), line) << c.name;
    }
    EXPECT_NE(said.find(c.escape), std::string::npos) << c.name << ": " << said;
  }
}

// Graphviz's reader does not survive a failed allocation; it runs in a child,
// so that under any address-space limit a DOT import ends with its files and
// status 0, or with the memory message alone and status 1, never with a
// signal.
TEST(Importer, ADotImportShortOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
  test::ScratchDir dir;
  std::mt19937 random(3);
  std::string dot = "graph g {\n";
  for (int k = 0; k < 60000; ++k) {
    dot.append("v").append(std::to_string(random() % 3000)).append(" -- v");
    dot.append(std::to_string(random() % 3000)).append(";\n");
  }
  dir.write("g.dot", dot + "}\n");
  bool refused = false;
  bool written = false;
  for (int megabytes = 40; megabytes <= 160; megabytes += 4) {
    const test::CommandResult run = test::runCommandIn(
        dir.path, "/bin/sh",
        {"-c", "ulimit -v " + std::to_string(megabytes * 1024) + "; exec \"$0\" --force g.dot",
         CHEMINS_IMPORTER});
    if (run.exitStatus == 127) continue;  // too little to load the libraries at all
    if (run.exitStatus == 1) {
      EXPECT_EQ(run.err, "chemins-importer : mémoire insuffisante, rien n'a été écrit\n") << megabytes;
      EXPECT_EQ(entries(dir.path), std::vector<std::string>{"g.dot"}) << megabytes;
      refused = true;
      continue;
    }
    ASSERT_EQ(run.exitStatus, 0) << megabytes << " MB\n" << run.err;
    EXPECT_EQ(contents(dir.path + "/matrice.txt").size(), 2u * 3000 * 3000) << megabytes;
    written = true;
    std::filesystem::remove(dir.path + "/matrice.txt");
    std::filesystem::remove(dir.path + "/texte.txt");
  }
  EXPECT_TRUE(refused) << "some limit is too small for the import";
  EXPECT_TRUE(written) << "some limit is enough for it";
#endif
}

// An element with a crowd of attributes, which libxml2 reads in quadratic
// time (200,000 would run for minutes, past the run's time limit), is refused
// by a scan of the text before libxml2 sees it; up to 4096 attributes (the
// node's id among them), with
// '=' and '>' inside quoted values and in a comment, the file reads as usual.
TEST(Importer, AnElementWithTooManyAttributesIsRefusedAtOnce) {
  struct Case {
    const char* name;
    int attributes;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"200,000 attributes", 200000, true},
      {"one more than the bound, with the id", 4096, true},
      {"the bound, with '=' and '>' in values and a comment", 4095, false},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    std::string crowd;
    for (int k = 0; k < c.attributes; ++k) crowd.append(" x").append(std::to_string(k)).append("=\"1>=\"");
    dir.write("g.graphml",
              "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
              "<!-- a > b = c -->\n<graph edgedefault=\"undirected\">\n<node id=\"a\"" +
                  crowd + "/>\n<node id=\"b\"/><edge source=\"a\" target=\"b\"/></graph></graphml>\n");
    const test::CommandResult run = importer(dir.path, {"g.graphml", "sortie"});
    EXPECT_FALSE(run.hung) << c.name;
    if (!c.refused) {
      EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
      continue;
    }
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_EQ(run.err.rfind("chemins-importer : g.graphml:5 : un élément de plus de 4096 attributs", 0), 0u)
        << c.name << ": " << run.err;
  }
}

// A standard input handed over non-blocking, its writer not there yet, is
// waited for as the program waits for its console, not a read error.
TEST(Importer, ANonBlockingStandardInputIsWaitedFor) {
  test::ScratchDir dir;
  dir.write("r.csv", "a;b\nb;c\n");
  const std::string nonBlocking =
      "import fcntl, os, sys; fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK); "
      "os.execv(sys.argv[1], sys.argv[1:])";
  const test::CommandResult run = test::runCommandIn(
      dir.path, "/bin/sh",
      {"-c", "(sleep 0.3; cat r.csv) | python3 -c \"$1\" \"$0\" - sortie", CHEMINS_IMPORTER, nonBlocking});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(contents(dir.path + "/sortie/matrice.txt"), "0 1 0\n1 0 1\n0 1 0\n") << run.err;
}

// Inputs a spreadsheet or a careless hand can give: lines ended by CR alone
// are read as lines; two names that differ only by blanks at their end, which
// the program would print alike, are refused before anything is written.
TEST(Importer, LinesEndedByCrAloneAndNamesAlikeOncePadded) {
  struct Case {
    const char* name;
    std::string text;
    int status;
    std::string said;  // in the output when it goes through, in the errors otherwise
  };
  const std::vector<Case> cases = {
      {"lines ended by CR alone", "a;b\rb;c\rc;d\r", 0, "r.csv : 4 points, 3 arêtes"},
      {"a quoted name with a blank at its end", "p;q\nq;r\n\"q \";s\n", 1,
       "r.csv:3 : « q  » et « q » (ligne 1) ne diffèrent que par des blancs à la fin"},
      {"the padded name first", "p;r\np;\"q  \"\nq;r\n", 1,
       "r.csv:3 : « q » et « q   » (ligne 2) ne diffèrent que"},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    dir.write("r.csv", c.text);
    const test::CommandResult run = importer(dir.path, {"r.csv", "sortie"});
    EXPECT_EQ(run.exitStatus, c.status) << c.name << ": " << run.out << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos)
        << c.name << ": " << run.out << run.err;
    EXPECT_EQ(std::filesystem::exists(dir.path + "/sortie"), c.status == 0) << c.name;
  }
}

TEST(Importer, RefusesAndSaysWhy) {
  const std::vector<RefusedCase> cases = {
      {"no file",
       {},
       "",
       2,
       "chemins-importer : il manque le FICHIER à importer\nEssayez « chemins-importer --aide ».\n"},
      {"unknown option", {"-x", "r.csv"}, "a;b\n", 2, "chemins-importer : option inconnue : -x\n"},
      {"unknown format", {"--format", "xls", "r.csv"}, "a;b\n", 2, "format inconnu : xls"},
      {"option without its value", {"r.csv", "--depart"}, "a;b\n", 2, "il manque la valeur de --depart"},
      {"two folders", {"r.csv", "a", "b"}, "a;b\n", 2, "« b » en trop"},
      {"missing file",
       {"absent.csv"},
       "",
       1,
       "chemins-importer : absent.csv : Aucun fichier ou dossier de ce type\n"},
      {"empty file",
       {"r.csv"},
       "# rien\n\n",
       1,
       "chemins-importer : r.csv : aucun point : rien à importer\n"},
      {"not UTF-8",
       {"r.csv"},
       "a;b\nD\xE9part;b\n",
       1,
       "chemins-importer : r.csv:2 : octet \\xE9 en colonne 2 : le fichier n'est pas en UTF-8 ; --encodage "
       "cp1252 "
       "le convertit s'il vient de Windows (--encodage latin1 pour Latin-1)\n"},
      {"an encoding iconv does not know",
       {"--encodage", "klingon", "r.csv"},
       "a;b\n",
       1,
       "chemins-importer : r.csv : --encodage klingon : encodage inconnu"},
      {"bad value",
       {"--valeur", "3", "r.csv"},
       "a;b\nb;c;9\n",
       1,
       "chemins-importer : r.csv:2 : valeur 9 pour « b » - « c » : le programme ne connaît que 1 et -1\n"},
      {"unknown column",
       {"--source", "de", "r.csv"},
       "a;b\n",
       1,
       "chemins-importer : r.csv:1 : --source « de » : aucune colonne de ce nom dans l'en-tête (« a », « b "
       "»)\n"},
      {"unknown start",
       {"r.csv", "--depart", "z"},
       "a;b\n",
       1,
       "r.csv : --depart « z » : aucun point de ce nom"},
      {"format forced", {"--format", "dot", "r.csv"}, "a;b\n", 1, "r.csv : Graphviz ne peut lire ce fichier"},
  };
  for (const RefusedCase& c : cases) {
    test::ScratchDir dir;
    if (!c.input.empty()) dir.write("r.csv", c.input);
    const std::vector<std::string> before = entries(dir.path);
    const test::CommandResult run = importer(dir.path, c.arguments);
    EXPECT_EQ(run.exitStatus, c.status) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(entries(dir.path), before) << c.name << ": nothing written";
  }
}

// A list saved by a spreadsheet on Windows: refused as it is, converted with
// the encoding the refusal offers.
TEST(Importer, ConvertsTheEncodingItIsToldOf) {
  test::ScratchDir dir;
  dir.write("r.csv",
            "D\xE9part;Arriv\xE9"
            "e\r\nOrl\xE9"
            "ans;\x93Tours\x94\r\n");
  ASSERT_EQ(importer(dir.path, {"r.csv"}).exitStatus, 1);
  dir.write("utf16.csv", std::string("\xFF\xFE"
                                     "a\0;\0b\0\n\0",
                                     10));
  const test::CommandResult utf16 = importer(dir.path, {"utf16.csv", "seize"});
  EXPECT_NE(utf16.err.find("le fichier est en UTF-16, pas en UTF-8 ; --encodage utf-16 le convertit"),
            std::string::npos)
      << utf16.err;
  EXPECT_EQ(importer(dir.path, {"--encodage", "utf-16", "utf16.csv", "seize"}).exitStatus, 0);
  EXPECT_EQ(contents(dir.path + "/seize/texte.txt"), "a\r\nb\r\n");
  const test::CommandResult run = importer(dir.path, {"--encodage", "cp1252", "r.csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(contents(dir.path + "/texte.txt"), "Orléans   \r\n“Tours”\r\n");
}

// The names and edges of a folder's two files, whatever their order: each
// name without its padding, each edge as its two names in order.
std::pair<std::vector<std::string>, std::set<std::pair<std::string, std::string>>> networkIn(
    const std::string& folder) {
  std::vector<std::string> names;
  std::istringstream lines(contents(folder + "/texte.txt"));
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of(" \r") + 1);
    names.push_back(line);
  }
  std::set<std::pair<std::string, std::string>> edges;
  std::istringstream cells(contents(folder + "/matrice.txt"));
  for (std::size_t row = 0; row < names.size(); ++row) {
    for (std::size_t column = 0; column < names.size(); ++column) {
      int cell = 0;
      cells >> cell;
      if (cell == 1 && row < column) edges.insert(std::minmax(names[row], names[column]));
    }
  }
  std::sort(names.begin(), names.end());
  return {names, edges};
}

// One network, Paris to Tours by Orléans and by Chartres and Angers, written
// in every format as the tools that write each format write it: each file
// gives the same two files, which the verifier finds usable.
TEST(Importer, EachFormatFromItsOwnFileGivesTheSameNetwork) {
  const std::vector<std::vector<std::string>> runs = {
      {"routes-km.csv"}, {"networkx.edgelist"}, {"--encodage", "cp1252", "windows-cp1252.csv"},
      {"records.gv"},    {"latin1.gv"},         {"yed.graphml"},
      {"gephi.graphml"}, {"gephi.gexf"},        {"networkx.gml"},
      {"pajek.net"},     {"networkx.adjlist"},
  };
  const std::vector<std::string> names = {"Angers", "Chartres", "Orléans", "Paris", "Tours"};
  const std::set<std::pair<std::string, std::string>> edges = {{"Orléans", "Paris"},
                                                               {"Orléans", "Tours"},
                                                               {"Chartres", "Paris"},
                                                               {"Angers", "Chartres"},
                                                               {"Angers", "Tours"}};
  for (const std::vector<std::string>& arguments : runs) {
    test::ScratchDir dir;
    std::vector<std::string> line = arguments;
    line.back() = std::string(CHEMINS_IMPORT_FIXTURES) + "/" + line.back();
    line.push_back("ici");
    const test::CommandResult run = importer(dir.path, line);
    ASSERT_EQ(run.exitStatus, 0) << arguments.back() << "\n" << run.out << run.err;
    EXPECT_EQ(networkIn(dir.path + "/ici"), std::make_pair(names, edges)) << arguments.back() << "\n"
                                                                          << run.out;
    EXPECT_EQ(test::runCommandIn(dir.path + "/ici", CHEMINS_VERIFIER, {}).exitStatus, 0) << arguments.back();
  }
}

// Graphviz's own sample graphs, where graphviz-doc puts them: each imports
// (its records, HTML labels and charset included) into files the verifier
// finds usable, or is refused with a message that names both nodes.
TEST(Importer, GraphvizSamplesImport) {
  const std::string samples = "/usr/share/doc/graphviz/examples/graphs";
  if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "graphviz-doc is not installed";
  std::size_t imported = 0;
  std::size_t refused = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(samples)) {
    const std::string path = entry.path().string();
    if (!path.ends_with(".gv") && !path.ends_with(".gv.gz")) continue;
    test::ScratchDir dir;
    const test::CommandResult run =
        path.ends_with(".gz") ? test::runCommandIn(dir.path, "/bin/sh",
                                                   {"-c", "gzip -dc \"$1\" > g.gv && exec \"$0\" g.gv ici",
                                                    CHEMINS_IMPORTER, path})
                              : importer(dir.path, {path, "ici"});
    if (run.exitStatus == 0) {
      ++imported;
      EXPECT_EQ(test::runCommandIn(dir.path + "/ici", CHEMINS_VERIFIER, {}).exitStatus, 0) << path;
    } else {
      ++refused;
      EXPECT_NE(run.err.find("les nœuds « "), std::string::npos) << path << "\n" << run.err;
    }
  }
  EXPECT_GT(imported, 40u);
  EXPECT_LE(refused, 3u);
}

TEST(Importer, SaysWhatItDropped) {
  test::ScratchDir dir;
  dir.write("r.csv", "de;à\na;b\nb;a\nb;b\nc\n");
  const test::CommandResult run = importer(dir.path, {"r.csv"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "r.csv : 3 points, 1 arête (ignorées : 1 en double, 1 boucle)\n"
      "r.csv:1 : en-tête ignoré : « de », « à »\n"
      "r.csv:3 : arête « b » - « a » en double (déjà ligne 2) ignorée\n"
      "r.csv:4 : boucle « b » - « b » ignorée (un point n'est pas relié à lui-même)\n"
      "écrits : matrice.txt (3 lignes), texte.txt (noms de 1 octet au plus)\n"
      "attention : aucun chemin ne mène de « a » à « c » : le programme dira « Point 3 inaccessible depuis "
      "le point 1 »\n"
      "réponses : 3, 1, 0\n");
}

// A names file padded by characters, as an editor pads UTF-8 names: the
// verifier says so and gives the command, which takes the names one a line
// and writes them padded by bytes, after which the verifier says they fit.
TEST(Importer, RewritesAFolderFromItsOwnFiles) {
  test::ScratchDir dir;
  dir.write("matrice.txt", "0 1 0\n1 0 1\n0 1 0\n");
  dir.write("texte.txt", "Orléans\r\nTours  \r\nBlois  \r\n");
  const test::CommandResult before = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {});
  EXPECT_EQ(before.exitStatus, 1);
  EXPECT_NE(before.out.find("« chemins-importer --depuis . --force » les réécrit ainsi"), std::string::npos)
      << before.out;
  EXPECT_EQ(importer(dir.path, {"--depuis", "."}).exitStatus, 1) << "the files exist";
  const test::CommandResult run = importer(dir.path, {"--depuis", ".", "--force"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(contents(dir.path + "/texte.txt"), "Orléans\r\nTours   \r\nBlois   \r\n");
  EXPECT_EQ(contents(dir.path + "/matrice.txt"), "0 1 0\n1 0 1\n0 1 0\n");
  EXPECT_EQ(answersOf(run.out), "3\n1\n7\n");
  EXPECT_EQ(layers(dir.path, answersOf(run.out)),
            test::namedLines({{{"Orléans", "Tours   "}}, {{"Tours   ", "Blois   "}}}));
  const test::CommandResult verified = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out;
  EXPECT_EQ(answersOf(verified.out), answersOf(run.out)) << verified.out;
}

// A name written decomposed in texte.txt comes out composed, and its edges
// with it, with no note of a second spelling that the folder never had.
TEST(Importer, RewritesAFolderOfDecomposedNamesComposed) {
  test::ScratchDir dir;
  dir.write("matrice.txt", "0 1 0\n1 0 1\n0 1 0\n");
  dir.write("texte.txt", "Orle\u0301ans\r\nTours\r\nBlois\r\n");
  const test::CommandResult run = importer(dir.path, {"--depuis", ".", "nouveau"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out.find("autrement"), std::string::npos) << run.out;
  EXPECT_EQ(contents(dir.path + "/nouveau/texte.txt"), "Orl\u00E9ans\r\nTours   \r\nBlois   \r\n");
  EXPECT_EQ(contents(dir.path + "/nouveau/matrice.txt"), "0 1 0\n1 0 1\n0 1 0\n");
}

// Under address-space limits from too small to enough, each run either writes
// both files or says that memory ran short and writes nothing: never an abort.
TEST(Importer, AMemoryShortageIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
  test::ScratchDir dir;
  std::mt19937 random(5);
  std::string list;
  for (int k = 0; k < 200000; ++k) {
    list.append("v").append(std::to_string(random() % 2000)).append(";v");
    list.append(std::to_string(random() % 2000)).append("\n");
  }
  dir.write("r.csv", list);
  // Below the least limit under which the tool starts at all (its libraries
  // mapped, the C++ runtime's reserve for exceptions allocated), nothing can
  // say anything: the limits tried start there, wherever the libraries'
  // sizes put it.
  const auto limited = [&](int megabytes, const std::string& arguments) {
    return test::runCommandIn(
        dir.path, "/bin/sh",
        {"-c", "ulimit -v " + std::to_string(megabytes * 1024) + "; exec \"$0\" " + arguments,
         CHEMINS_IMPORTER});
  };
  int least = 20;
  while (least < 400 && limited(least, "--version").exitStatus != 0) ++least;
  bool refused = false;
  bool written = false;
  for (const int above : {0, 20, 40, 80, 160, 360}) {
    const int megabytes = least + above;
    const test::CommandResult run = limited(megabytes, "--force r.csv");
    if (run.exitStatus == 1) {
      EXPECT_EQ(run.err, "chemins-importer : mémoire insuffisante, rien n'a été écrit\n") << megabytes;
      EXPECT_EQ(entries(dir.path), std::vector<std::string>{"r.csv"}) << megabytes;
      refused = true;
    } else {
      EXPECT_EQ(run.exitStatus, 0) << megabytes << " MB\n" << run.err;
      EXPECT_EQ(contents(dir.path + "/matrice.txt").size(), 2u * 2000 * 2000) << megabytes;
      written = true;
      std::filesystem::remove(dir.path + "/matrice.txt");
      std::filesystem::remove(dir.path + "/texte.txt");
    }
  }
  EXPECT_TRUE(refused) << "some limit is too small for the import";
  EXPECT_TRUE(written) << "some limit is enough for it";
#endif
}

// A folder's matrix of 3,000 points (18 MB) taken again with --depuis, read by
// eight threads at once that run short together, under limits every 64 KiB
// from the least under which the tool starts until the import is whole 16
// times: each run writes both files, or says once that memory ran short
// (before or while reading the matrix) and writes nothing.
TEST(Importer, AFolderReadByEightThreadsShortOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
  const test::ChildThreads threads(8);
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path + "/avant");
  std::FILE* file = std::fopen((dir.path + "/avant/matrice.txt").c_str(), "wb");
  bench::writeMatrix(file, bench::makeFamily("sparse", 3000, 2), {});
  std::fclose(file);
  file = std::fopen((dir.path + "/avant/texte.txt").c_str(), "wb");
  bench::writeNames(file, 3000);
  std::fclose(file);
  std::filesystem::create_directory(dir.path + "/apres");
  const std::string shortOfMemory = "chemins-importer : mémoire insuffisante, rien n'a été écrit\n";
  const std::string shortForMatrix =
      "chemins-importer : avant : pas assez de mémoire pour lire matrice.txt\n"
      "chemins-importer : rien n'a été écrit\n";
  // Each run into an empty folder.
  const auto limited = [&](std::uint64_t kilobytes) {
    for (const std::string& name : entries(dir.path + "/apres"))
      std::filesystem::remove(dir.path + "/apres/" + name);
    return test::runCommandIn(dir.path, CHEMINS_IMPORTER, {"--depuis", "avant", "apres"},
                              {.addressSpaceBytes = kilobytes * 1024}, 60);
  };
  // The least limit, to 64 KiB, under which the loader starts the tool.
  std::uint64_t least = 16 * 1024;
  for (std::uint64_t step = 64 * 1024; step >= 64; step /= 2) {
    while (limited(least + step).exitStatus == 127) least += step;
  }
  std::string failures;
  int written = 0;
  int refused = 0;
  for (std::uint64_t kilobytes = least + 64; written < 16 && kilobytes < least + 256 * 1024;
       kilobytes += 64) {
    const test::CommandResult run = limited(kilobytes);
    const std::vector<std::string> made = entries(dir.path + "/apres");
    if (run.exitStatus == 0 && made == std::vector<std::string>{"matrice.txt", "texte.txt"}) {
      ++written;
    } else if (run.exitStatus == 1 && (run.err == shortOfMemory || run.err == shortForMatrix) &&
               made.empty()) {
      ++refused;
    } else {
      failures += std::to_string(kilobytes) + " KiB: status " + std::to_string(run.exitStatus) + ", signal " +
                  std::to_string(run.signal) + ", " + std::to_string(made.size()) +
                  " files, error stream: " + run.err + "\n";
    }
    for (const std::string& name : made) std::filesystem::remove(dir.path + "/apres/" + name);
  }
  EXPECT_EQ(failures, "") << "the tool starts from " << least << " KiB";
  EXPECT_GT(refused, 0) << "no limit was too small for the import";
  EXPECT_EQ(written, 16) << "no limit up to 256 MiB above the start was enough";
#endif
}

// A spreadsheet's table saved as matrice.txt: the verifier names it and gives
// the command, which makes the two files of it in place.
TEST(Importer, MakesTheFilesOfATableWithNames) {
  test::ScratchDir dir;
  dir.write("matrice.txt", ";Alfa;Brav;Char\r\nAlfa;0;1;0\r\nBrav;1;0;1\r\nChar;0;1;0\r\n");
  const test::CommandResult before = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {"-t", "3"});
  EXPECT_NE(before.out.find("« chemins-importer --format table --force matrice.txt »"), std::string::npos)
      << before.out;
  const test::CommandResult run = importer(dir.path, {"--format", "table", "--force", "matrice.txt"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(contents(dir.path + "/matrice.txt"), "0 1 0\n1 0 1\n0 1 0\n");
  EXPECT_EQ(layers(dir.path, answersOf(run.out)), test::namedLines({{{"Alfa", "Brav"}}, {{"Brav", "Char"}}}));
  EXPECT_EQ(test::runCommandIn(dir.path, CHEMINS_VERIFIER, {}).exitStatus, 0);
}

}  // namespace
}  // namespace chemins
