// The importer's graph readers on text in memory: nodes identified by their
// IDs and named by their labels made plain text, the encodings a file says or
// the user names, the labels of yEd and Gephi, what is left aside with a note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dot_labels.h"
#include "import_formats.h"
#include "import_model.h"
#include "import_sources.h"

namespace chemins::importer {
namespace {

std::vector<std::string> notesOf(const std::vector<Note>& notes) {
  std::vector<std::string> texts;
  for (const Note& note : notes) texts.push_back(std::to_string(note.line) + ": " + note.text);
  return texts;
}

// Each of `expected` starts one of `got`, in order, and there are no others.
void expectNotes(const std::vector<std::string>& expected, const std::vector<Note>& notes,
                 const std::string& name) {
  const std::vector<std::string> got = notesOf(notes);
  // The sizes must agree before the loop indexes `got` by the positions of `expected`. A failed
  // ASSERT leaves this helper but not the test that called it, which goes on with its next check.
  ASSERT_EQ(got.size(), expected.size()) << name << ": " << ::testing::PrintToString(got);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // A prefix is enough, so an expectation may stop before the details of a message; the line
    // number comes first in the text and is therefore compared in full.
    EXPECT_TRUE(got[k].starts_with(expected[k])) << name << ": " << got[k] << "\nfor " << expected[k];
  }
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// ModelEdge holds indices into `names`, resolved here in the order of the edges, with `a` before
// `b` as stored. The value of an edge is left out: a test that uses these pairs says nothing about
// values.
Pairs edgesOf(const ImportModel& model) {
  Pairs edges;
  for (const ModelEdge& edge : model.edges) edges.emplace_back(model.names[edge.a], model.names[edge.b]);
  return edges;
}

// The label language goes through plainLabel alone, without Graphviz, so unlike the tests below
// this one also runs on Windows.
TEST(DotLabels, MarkupMadePlainTextByRule) {
  struct Case {
    std::string label;
    LabelKind kind;
    std::string shown;
  };
  // Backslashes are doubled for C++: "\\N" is the two characters \N. Escapes that break a line
  // become blanks and runs of blanks shrink to one, so "\\G : \\r a" gives "G : a". In a record,
  // ports such as <f0> vanish and cells are joined by a blank, unless the bar or brace is escaped.
  // In HTML, a reference that names no character stays as written: &#x110000; is one past the last
  // code point of Unicode, 10FFFF.
  const std::vector<Case> cases = {
      {"\\N", LabelKind::Plain, "n1"},
      {"Gare de \\N", LabelKind::Plain, "Gare de n1"},
      {"Ligne 1\\nLigne 2\\l", LabelKind::Plain, "Ligne 1 Ligne 2"},
      {"\\G : \\r a", LabelKind::Plain, "G : a"},
      {"a\\\\b \\\"c\\\"", LabelKind::Plain, "a\\b \"c\""},
      {"  a \t  b  ", LabelKind::Plain, "a b"},
      {"<f0> left|<f1> mid\\ dle|<f2> right", LabelKind::Record, "left mid dle right"},
      {"{a|{b|c}}|d", LabelKind::Record, "a b c d"},
      {"\\{x\\|y\\} \\<z\\>", LabelKind::Record, "{x|y} <z>"},
      {"<p>|<q>", LabelKind::Record, ""},
      {"<B>Pa</B>ris", LabelKind::Html, "Paris"},
      {"<TABLE><TR><TD>Nantes</TD><TD>44</TD></TR></TABLE>", LabelKind::Html, "Nantes 44"},
      {"Orl&#233;ans<BR/>Centre &amp; Loire", LabelKind::Html, "Orléans Centre & Loire"},
      {"&#xE9;t&#xe9; &lt;&gt; &bogus; &#0; &#x110000;", LabelKind::Html, "été <> &bogus; &#0; &#x110000;"},
      {"<IMG SRC=\"a.png\"/>", LabelKind::Html, ""},
  };
  for (const Case& c : cases) {
    // The pair holds what \N and \G stand for: the node's ID first, then the graph's name.
    EXPECT_EQ(plainLabel(c.label, c.kind, {"n1", "G"}), c.shown) << c.label;
  }
}

TEST(GraphFiles, GraphvizNodesAreTheirIdsNamedByTheirLabels) {
#ifdef _WIN32
  // The skip returns at run time only; the rest of the body is still compiled on Windows, so the
  // readers it calls must be declared there too.
  GTEST_SKIP() << "the Windows build has no Graphviz reader";
#endif
  // a and b share the label x while c alone has y. Points need distinct names, so both sharers
  // fall back to their IDs, not just the second one, and c keeps its label: a, b, y.
  const std::string shared = "graph { a [label=x]; b [label=x]; c [label=y]; a -- b -- c }";
  ImportModel byLabel;
  readGraphviz(shared, byLabel);
  EXPECT_TRUE(byLabel.errors.empty()) << ::testing::PrintToString(notesOf(byLabel.errors));
  EXPECT_EQ(byLabel.names, (std::vector<std::string>{"a", "b", "y"}));
  EXPECT_EQ(edgesOf(byLabel), (Pairs{{"a", "b"}, {"b", "y"}}));
  expectNotes(
      {"0: 2 nœuds dont l'étiquette est aussi celle d'un autre, nommés par leur identifiant, ainsi « a » "
       "(« x »)"},
      byLabel.notes, "shared");

  ImportModel byId;
  // Naming by ID never consults the labels, so the clash between a and b is not met and leaves no
  // note.
  readGraphviz(shared, {{}, NodeNames::Id, ""}, byId);
  EXPECT_EQ(byId.names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(byId.notes.empty());

  ImportModel records;
  // s shows two cells, "a b"; t has a port and no text, so its ID must serve; h replaces the
  // record shape and takes an HTML label; u's \N gives back its own ID. The four nodes thus cover
  // the ways a label can end as a name.
  readGraphviz(
      "digraph G { node [shape=record]; s [label=\"<f0> a|<f1> b\"]; t [label=\"<p>\"];\n"
      " h [shape=box, label=<<B>Nantes</B>>]; u [label=\"\\N\"]; s -> t -> h -> u }",
      records);
  EXPECT_TRUE(records.errors.empty()) << ::testing::PrintToString(notesOf(records.errors));
  EXPECT_EQ(records.names, (std::vector<std::string>{"a b", "t", "Nantes", "u"}));
  expectNotes({"0: graphe orienté",
               "0: 2 nœuds dont l'étiquette est mise en texte simple (\\N, \\n, champs "
               "d'enregistrement, HTML), ainsi « s » : « a b »",
               "0: 1 nœud dont l'étiquette ne montre aucun texte, nommé par son identifiant, ainsi « t »"},
              records.notes, "records");
}

// A file of two graphs gives the first with a note; the next file read
// starts afresh, with nothing of the one before.
TEST(GraphFiles, GraphvizSecondGraphNotedAndLeftBehind) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no Graphviz reader";
#endif
  ImportModel two;
  readGraphviz("graph A { a -- b }\ngraph B { c -- d }\n", two);
  EXPECT_EQ(two.names, (std::vector<std::string>{"a", "b"}));
  expectNotes({"0: le fichier contient 2 graphes : seul le premier, « A », est importé"}, two.notes, "two");
  // Read in the same process right after a text whose second graph was left aside: anything still
  // held from it would show here as an extra point or note.
  ImportModel next;
  readGraphviz("graph C { z }", next);
  EXPECT_EQ(next.names, (std::vector<std::string>{"z"}));
  EXPECT_TRUE(next.notes.empty()) << ::testing::PrintToString(notesOf(next.notes));
}

TEST(GraphFiles, GraphvizCharsetOrTheUsersEncoding) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no Graphviz reader";
#endif
  ImportModel latin1;
  // The literal is cut after \xE9 because a hexadecimal escape takes all the hex digits that
  // follow, and the "a" of "ans" is one. "\xE7on" needs no cut, since "o" is not.
  readGraphviz(
      "graph { charset=latin1; \"Orl\xE9"
      "ans\" -- \"Besan\xE7on\" }",
      latin1);
  EXPECT_TRUE(latin1.errors.empty()) << ::testing::PrintToString(notesOf(latin1.errors));
  EXPECT_EQ(latin1.names, (std::vector<std::string>{"Orléans", "Besançon"}));

  ImportModel chosen;
  ReadChoices choices;
  choices.encoding = "cp1252";
  // The text names no charset, so the conversion rests on the user's choice, passed through the
  // format table's own reader. Bytes 93 and 94 are curly quotes in cp1252 but control characters
  // in Latin-1, which tells the two encodings apart.
  formatNamed("dot")->read(
      "graph { \"\x93"
      "Caf\xE9\x94\" -- b }",
      choices, chosen);
  EXPECT_TRUE(chosen.errors.empty()) << ::testing::PrintToString(notesOf(chosen.errors));
  EXPECT_EQ(chosen.names, (std::vector<std::string>{"“Café”", "b"}));

  ImportModel utf8;
  readGraphviz("graph { charset=\"UTF-8\"; \"Orléans\" -- b }", utf8);
  EXPECT_EQ(utf8.names, (std::vector<std::string>{"Orléans", "b"}));
}

std::string graphml(const std::string& keys, const std::string& graph) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
         "xmlns:y=\"http://www.yworks.com/xml/graphml\">\n" +
         keys + "<graph id=\"G\" edgedefault=\"undirected\">\n" + graph + "</graph>\n</graphml>\n";
}

TEST(GraphFiles, GraphmlLabelsOfYedAndGephi) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no XML reader";
#endif
  ImportModel yed;
  // yEd's key has no attr.name: the label is found through the y:NodeLabel nested in the node's
  // graphics. Its line feed becomes a blank and the y:LabelModel child adds nothing. The graphics
  // of edge e0 are passed over without a note, unlike Gephi's weight further down.
  readGraphml(
      graphml(
          "<key for=\"node\" id=\"d6\" yfiles.type=\"nodegraphics\"/>\n"
          "<key for=\"edge\" id=\"d10\" yfiles.type=\"edgegraphics\"/>\n",
          "<node id=\"n0\"><data key=\"d6\"><y:ShapeNode><y:Geometry x=\"0\"/>"
          "<y:NodeLabel alignment=\"center\">Saint-Malo\n(port)<y:LabelModel/></y:NodeLabel>"
          "</y:ShapeNode></data></node>\n"
          "<node id=\"n1\"><data key=\"d6\"><y:ShapeNode><y:NodeLabel>Rennes</y:NodeLabel>"
          "</y:ShapeNode></data></node>\n"
          "<node id=\"n2\"/>\n"
          "<edge id=\"e0\" source=\"n0\" target=\"n1\"><data key=\"d10\"><y:PolyLineEdge/></data></edge>\n"
          "<edge id=\"e1\" source=\"n1\" target=\"n2\"/>\n"),
      yed);
  EXPECT_TRUE(yed.errors.empty()) << ::testing::PrintToString(notesOf(yed.errors));
  EXPECT_EQ(yed.names, (std::vector<std::string>{"Saint-Malo (port)", "Rennes", "n2"}));
  EXPECT_EQ(edgesOf(yed), (Pairs{{"Saint-Malo (port)", "Rennes"}, {"Rennes", "n2"}}));
  expectNotes({"0: 1 nœud sans étiquette, nommé par son id, ainsi « n2 »"}, yed.notes, "yEd");

  ImportModel gephi;
  readGraphml(graphml("<key attr.name=\"label\" attr.type=\"string\" for=\"node\" id=\"label\"/>\n"
                      "<key attr.name=\"weight\" attr.type=\"double\" for=\"edge\" id=\"weight\"/>\n",
                      "<node id=\"0\"><data key=\"label\">Brest</data></node>\n"
                      "<node id=\"1\"><data key=\"label\">Quimper</data></node>\n"
                      "<edge source=\"0\" target=\"1\"><data key=\"weight\">2.5</data></edge>\n"),
              gephi);
  EXPECT_TRUE(gephi.errors.empty()) << ::testing::PrintToString(notesOf(gephi.errors));
  EXPECT_EQ(gephi.names, (std::vector<std::string>{"Brest", "Quimper"}));
  expectNotes(
      {"8: données d'arête « weight » ignorées : le programme ne connaît que des arêtes de valeur 1 ou -1"},
      gephi.notes, "Gephi");

  ImportModel ids;
  // With no label in the whole file, one note says so, in place of the count of unlabelled nodes
  // that the yEd case gets.
  readGraphml(graphml("", "<node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"/>\n"), ids);
  expectNotes(
      {"0: aucune étiquette de nœud (une clé name, label ou nom, ou le y:NodeLabel de yEd) : les points "
       "sont nommés par l'id de leur nœud"},
      ids.notes, "ids");

  ImportModel shared;
  // The key is found although its attr.name is "Label" with a capital. Asking for labels outright
  // does not lift the rule on shared ones: both nodes are still named by their IDs.
  readGraphml(
      graphml(
          "<key attr.name=\"Label\" for=\"node\" id=\"l\"/>\n",
          "<node id=\"a\"><data key=\"l\">x</data></node><node id=\"b\"><data key=\"l\">x</data></node>\n"),
      {{}, NodeNames::Label, ""}, shared);
  EXPECT_EQ(shared.names, (std::vector<std::string>{"a", "b"}));
  expectNotes({"0: 2 nœuds dont l'étiquette est aussi celle d'un autre"}, shared.notes, "shared");
}

// The formats read by igraph and the adjacency list: what each makes of a
// small file, and what each refuses.
TEST(GraphFiles, GmlPajekGexfAndAdjacencyLists) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no igraph or XML reader (GML, Pajek, GEXF)";
#endif
  struct Case {
    const char* format;
    std::string text;
    std::vector<std::string> names;
    Pairs edges;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases = {
      {"gml",
       "graph [ directed 1 node [ id 7 label \"Caf&#233; &amp; gare\" ] node [ id 3 ]\n"
       "edge [ source 7 target 3 ] edge [ source 3 target 7 ] ]",
       {"Café & gare", "3"},
       {{"Café & gare", "3"}},
       {"0: 1 nœud sans étiquette, nommé par son identifiant, ainsi « 3 »", "0: graphe orienté",
        "0: arête « 3 » - « Café & gare » en double"}},
      {"pajek",
       "*Vertices 3\n1 \"Le Mans\"\n2 Tours\n*Arcs\n1 2\n2 3\n",
       {"Le Mans", "Tours", "3"},
       {{"Le Mans", "Tours"}, {"Tours", "3"}},
       {"0: 1 nœud sans étiquette, nommé par son identifiant, ainsi « 3 »", "0: graphe orienté"}},
      {"gexf",
       "<gexf><graph defaultedgetype=\"directed\"><nodes><node id=\"a\" label=\"A\"/>"
       "<node id=\"b\" label=\"A\"/></nodes><edges><edge source=\"a\" target=\"b\"/></edges></graph></gexf>",
       {"a", "b"},
       {{"a", "b"}},
       {"0: 2 nœuds dont l'étiquette est aussi celle d'un autre", "1: arête orientée"}},
      {"adjlist",
       "# a b c\na b c\nb a\nc\nd\n",
       {"a", "b", "c", "d"},
       {{"a", "b"}, {"a", "c"}},
       {"3: 1 arête donnée depuis ses deux bouts, prise une fois"}},
  };
  for (const Case& c : cases) {
    ImportModel model;
    formatNamed(c.format)->read(c.text, {}, model);
    EXPECT_TRUE(model.errors.empty()) << c.format << ": " << ::testing::PrintToString(notesOf(model.errors));
    EXPECT_EQ(model.names, c.names) << c.format;
    EXPECT_EQ(edgesOf(model), c.edges) << c.format;
    expectNotes(c.notes, model.notes, c.format);
  }
  // Cut short, empty, without a graph, with an edge to an undeclared node, or not in UTF-8: each
  // must end in an error of the model. The wording is left open, as part of it may come from a
  // library.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"gml", "graph [ node [ id 0 label \"a\" "},
      {"gml", "graph [ node [ id 0 ] edge [ source 0 target 9 ] ]"},
      {"gml", ""},
      {"pajek", "*Vertices x\n"},
      {"gexf", "<gexf><nodes/></gexf>"},
      {"gexf", "<gexf><graph><edges><edge source=\"a\" target=\"b\"/></edges></graph></gexf>"},
      {"gml",
       "graph [ node [ id 0 label \"Orl\xE9"
       "ans\" ] ]"},
  };
  for (const auto& [format, text] : refused) {
    ImportModel model;
    formatNamed(format)->read(text, {}, model);
    EXPECT_FALSE(model.errors.empty()) << format << ": " << text;
  }
  // Addresses are compared: formatOf must return the very row of the table that formatNamed points
  // to, not an equal copy.
  EXPECT_EQ(&formatOf("reseau.gml"), formatNamed("gml"));
  EXPECT_EQ(&formatOf("reseau.net"), formatNamed("pajek"));
  EXPECT_EQ(&formatOf("reseau.gexf"), formatNamed("gexf"));
  EXPECT_EQ(&formatOf("reseau.adjlist"), formatNamed("adjacence"));
}

}  // namespace
}  // namespace chemins::importer
