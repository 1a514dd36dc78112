// The importer's readers on text in memory: what each input becomes (the
// points in order, the edges with their values), what it drops with a note,
// what it refuses; and the two files written from the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "edge_list.h"
#include "import_formats.h"
#include "import_model.h"
#include "import_sources.h"
#include "import_writer.h"
#include "support.h"

namespace chemins::importer {
namespace {

// An edge by its points' names, with its value.
struct NamedEdge {
  std::string a;
  std::string b;
  // The default lets a table of expectations write {"a", "b"} for the usual edge and spell out
  // only a -1.
  std::int32_t value = 1;
  // Compares the ends in order, so {"a", "b"} and {"b", "a"} differ: the tests also check which
  // end the text gave first, although the edges have no direction.
  bool operator==(const NamedEdge&) const = default;
};

// Edges hold indices into `names`; resolving them makes a failure readable and checks that the
// indices point to the right names.
std::vector<NamedEdge> namedEdges(const ImportModel& model) {
  std::vector<NamedEdge> edges;
  for (const ModelEdge& edge : model.edges)
    edges.push_back({model.names[edge.a], model.names[edge.b], edge.value});
  return edges;
}

struct ListCase {
  const char* name;
  std::string text;
  std::vector<std::string> points;
  std::vector<NamedEdge> edges;
  std::vector<std::string> notes = {};  // each must start one note, in order: "LINE: text"
  // Source, destination and value column, each a title of the header or a position counted from 1,
  // empty when not chosen. A case that sets them must first give its notes, if only as {}, because
  // the fields are filled in order.
  ListColumns columns = {};
};

std::vector<std::string> notesOf(const std::vector<Note>& notes) {
  std::vector<std::string> texts;
  for (const Note& note : notes) texts.push_back(std::to_string(note.line) + ": " + note.text);
  return texts;
}

// Takes texts already flattened, so that a caller can alter them before the comparison, as the
// test of nearest names does.
void expectNotes(const std::vector<std::string>& expected, const std::vector<std::string>& got,
                 const char* name) {
  // Guards the indexing of `got` below. On failure it leaves this helper only, and the caller goes
  // on with its next case.
  ASSERT_EQ(got.size(), expected.size()) << name << ": " << ::testing::PrintToString(got);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_TRUE(got[k].starts_with(expected[k])) << name << ": " << got[k] << " for " << expected[k];
  }
}

TEST(EdgeList, ReadsWhatPeopleWrite) {
  // A first line is a header when its names come nowhere later, or when its value cell is no
  // number: "a;b;valeur" over "a;b;-1" is one although a and b return. A line alone, such as
  // "a;#b", is an edge. Without a chosen value column, a third field is ignored with a note and
  // the edge is worth 1, even when the field says -1. An edge of value 0 is dropped but its points
  // stay.
  const std::vector<ListCase> cases = {
      {"semicolons",
       "Paris;Tours\nTours;Nantes\n",
       {"Paris", "Tours", "Nantes"},
       {{"Paris", "Tours"}, {"Tours", "Nantes"}}},
      {"commas, blanks around fields",
       "Paris , Tours\n Tours,Nantes \n",
       {"Paris", "Tours", "Nantes"},
       {{"Paris", "Tours"}, {"Tours", "Nantes"}}},
      {"tabs keep blanks inside names",
       "Le Mans\tTours\nTours\t La Flèche\n",
       {"Le Mans", "Tours", "La Flèche"},
       {{"Le Mans", "Tours"}, {"Tours", "La Flèche"}}},
      {"runs of blanks", "a  b\n\tb c \n", {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}},
      {"numbers as names", "3 1\n1 2\n", {"3", "1", "2"}, {{"3", "1"}, {"1", "2"}}},
      {"header whose names appear nowhere else",
       "source;cible\na;b\nb;c\n",
       {"a", "b", "c"},
       {{"a", "b"}, {"b", "c"}},
       {"1: en-tête ignoré : « source », « cible »"}},
      {"header over a value column",
       "a;b;valeur\na;b;-1\n",
       {"a", "b"},
       {{"a", "b", -1}},
       {"1: en-tête ignoré : « a », « b »"},
       {"", "", "3"}},
      {"a value column named by its title",
       "de;à;sens\na;b;-1\nb;c;1\n",
       {"a", "b", "c"},
       {{"a", "b", -1}, {"b", "c"}},
       {"1: en-tête ignoré : « de », « à »"},
       {"", "", "sens"}},
      {"a road list with distances: the column ignored, said once",
       "départ;arrivée;km\nParis;Tours;237\nTours;Nantes;215\n",
       {"Paris", "Tours", "Nantes"},
       {{"Paris", "Tours"}, {"Tours", "Nantes"}},
       {"1: en-tête ignoré : « départ », « arrivée »",
        "2: colonne 3 (« km ») ignorée : le programme ne connaît que des arêtes de valeur 1 ou -1"}},
      {"values other than 1 without a header, two columns",
       "a;b;-1;x\nb;c;62;y\n",
       {"a", "b", "c"},
       {{"a", "b"}, {"b", "c"}},
       {"1: colonnes 3 (ainsi « -1 » ligne 1), 4 (ainsi « x » ligne 1) ignorées"}},
      {"NetworkX's dictionaries, blanks and commas inside",
       "1 2 {'weight': 3}\n2 3 {}\n3 4 {'weight': 1, 'c': 'a;b'}\n",
       {"1", "2", "3", "4"},
       {{"1", "2"}, {"2", "3"}, {"3", "4"}},
       {"1: colonne 3 (ainsi « {'weight': 3} » ligne 1) ignorée (les attributs d'arête d'un dictionnaire)"}},
      {"a dictionary's commas are not the separator",
       "a,b,{'w': 1, 'x': 2}\nb,c\n",
       {"a", "b", "c"},
       {{"a", "b"}, {"b", "c"}},
       {"1: colonne 3"}},
      {"source and destination by title, the others ignored",
       "id;de;vers;km\n1;Paris;Tours;237\n2;Tours;Nantes;215\n",
       {"Paris", "Tours", "Nantes"},
       {{"Paris", "Tours"}, {"Tours", "Nantes"}},
       {"1: en-tête ignoré : « de », « vers »", "2: colonnes 1 (« id »), 4 (« km ») ignorées"},
       {"de", "vers", ""}},
      {"source by position, the destination the next column",
       "1;Paris;Tours\n2;Tours;Nantes\n3;Nantes\n",
       {"Paris", "Tours", "Nantes"},
       {{"Paris", "Tours"}, {"Tours", "Nantes"}},
       {"1: colonne 1 (ainsi « 1 » ligne 1) ignorée"},
       {"2", "", ""}},
      {"destination before the source",
       "Tours;Paris;1\nNantes;Tours;-1\n",
       {"Paris", "Tours", "Nantes"},
       {{"Paris", "Tours"}, {"Tours", "Nantes", -1}},
       {},
       {"2", "1", "3"}},
      {"first line that is an edge", "a;b\nb;c\n", {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}},
      {"quoted fields, doubled quotes, separator inside",
       "\"Saint-Malo; port\";\"Le \"\"Havre\"\"\"\n",
       {"Saint-Malo; port", "Le \"Havre\""},
       {{"Saint-Malo; port", "Le \"Havre\""}}},
      {"quoted fields keep their blanks", "\" a \", b\n", {" a ", "b"}, {{" a ", "b"}}},
      {"comments, blank lines, CR LF",
       "# routes\r\n\r\n  # encore\na;b\r\n\r\nb;c\r\n",
       {"a", "b", "c"},
       {{"a", "b"}, {"b", "c"}}},
      {"a # inside a line is a name", "a;#b\n", {"a", "#b"}, {{"a", "#b"}}},
      {"values, -1 included; empty value is 1",
       "a;b;-1\nb;c;1\nc;d;\nd;e;+1\n",
       {"a", "b", "c", "d", "e"},
       {{"a", "b", -1}, {"b", "c"}, {"c", "d"}, {"d", "e"}},
       {},
       {"", "", "3"}},
      {"value 0 is no edge", "a;b;0\nb;c\n", {"a", "b", "c"}, {{"b", "c"}}, {"1: valeur 0"}, {"", "", "3"}},
      {"a lone name is a point", "a;b\nb;c\nd\n", {"a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}}},
      {"empty columns a spreadsheet adds",
       "a;b;;;\nb;c;-1;;\n",
       {"a", "b", "c"},
       {{"a", "b"}, {"b", "c", -1}},
       {},
       {"", "", "3"}},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a;b\n",
       {"a", "b"},
       {{"a", "b"}}},
      {"no line end at the end", "a;b\nb;c", {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}},
      {"loop and duplicates dropped",
       "a;b\nb;b\nb;a\na;b\n",
       {"a", "b"},
       {{"a", "b"}},
       {"2: boucle « b » - « b »", "3: arête « b » - « a » en double (déjà ligne 1)",
        "4: arête « a » - « b » en double (déjà ligne 1)"}},
      {"UTF-8 names as bytes", "Orléans;Besançon\n", {"Orléans", "Besançon"}, {{"Orléans", "Besançon"}}},
  };
  for (const ListCase& c : cases) {
    ImportModel model;
    readEdgeList(c.text, c.columns, model);
    EXPECT_TRUE(model.errors.empty()) << c.name << ": " << ::testing::PrintToString(notesOf(model.errors));
    // The order counts as much as the names: points are numbered as they are first met, source
    // before destination. With the source in column 2, "Tours;Paris;1" therefore gives Paris, then
    // Tours.
    EXPECT_EQ(model.names, c.points) << c.name;
    EXPECT_EQ(namedEdges(model), c.edges) << c.name;
    expectNotes(c.notes, notesOf(model.notes), c.name);
  }
}

struct BadCase {
  const char* name;
  std::string text;
  std::string error;  // the start of the first error: "LINE: text"
};

// Each case read by `reader` gives an error first that starts as it says.
void expectFirstErrors(const std::vector<BadCase>& cases, void (*reader)(std::string_view, ImportModel&)) {
  // `reader` is a plain function pointer, so passing an overloaded name such as readEdgeList picks
  // the version with two parameters, and a lambda without captures fits as well. Errors after the
  // first are not looked at.
  for (const BadCase& c : cases) {
    ImportModel model;
    reader(c.text, model);
    // Needed before front(), which has no meaning on an empty vector. A failure here also ends the
    // loop, leaving the remaining cases unread.
    ASSERT_FALSE(model.errors.empty()) << c.name;
    const std::string first = notesOf(model.errors).front();
    EXPECT_TRUE(first.starts_with(c.error)) << c.name << ": " << first;
  }
}

TEST(EdgeList, RefusesWhatCannotBeMadeRight) {
  const std::vector<BadCase> values = {
      {"value of 2", "a;b\nb;c;2\n", "2: valeur 2 pour « b » - « c » : le programme ne connaît que 1 et -1"},
      {"value of -2", "a;b\nb;c;-2\n", "2: valeur -2 pour « b » - « c »"},
      {"value not a number", "a;b\nb;c;un\n", "2: valeur « un » : 1 ou -1 attendu (colonne 3)"},
      {"value beyond 32 bits", "a;b\nb;c;-3000000000\n", "2: valeur « -3000000000 »"},
      {"value with a decimal point", "a;b;1.0\n", "1: valeur « 1.0 »"},
  };
  // Fixes the value column, which the two-parameter reader does not take; without a chosen column
  // these third fields would be ignored and give no error.
  expectFirstErrors(values, [](std::string_view text, ImportModel& model) {
    readEdgeList(text, {"", "", "3"}, model);
  });
  const std::vector<std::pair<ListColumns, BadCase>> columns = {
      {{"", "", "km"},
       {"a title not in the header", "de;à\na;b\n",
        "1: --valeur « km » : aucune colonne de ce nom dans l'en-tête (« de », « à »)"}},
      {{"0", "", ""}, {"position 0", "a;b\n", "0: --source 0 : les colonnes se comptent à partir de 1"}},
      {{"2", "2", ""}, {"one column twice", "a;b\n", "0: --source, --cible et --valeur doivent désigner"}},
      {{"3", "", ""}, {"a line without the source's column", "x;y;a;b\nx;y\n", "2: pas de colonne 3"}},
  };
  for (const auto& [chosen, c] : columns) {
    ImportModel model;
    readEdgeList(c.text, chosen, model);
    ASSERT_FALSE(model.errors.empty()) << c.name;
    EXPECT_TRUE(notesOf(model.errors).front().starts_with(c.error))
        << c.name << ": " << notesOf(model.errors).front();
  }
  // The zero byte needs the explicit length: "a;b\n" is 4 bytes and "b;c\0d\n" 6, so 10, where a
  // plain literal would end at the zero. An unclosed quote is reported at the line that opens it,
  // not at the end of the text where it is found out.
  const std::vector<BadCase> cases = {
      {"quote never closed", "a;b\n\"b;c\n", "2: guillemet ouvert ligne 2 et jamais fermé"},
      {"text after a closing quote", "a;b\n\"b\"x;c\n", "2: « x » après un guillemet fermant"},
      {"line feed inside a quoted name", "a;b\n\"b\nc\";d\n", "2: le nom « b »... contient une fin de ligne"},
      {"empty name", "a;b\n;c\n", "2: nom vide"},
      {"zero byte in a name", std::string("a;b\nb;c\0d\n", 10), "2: le nom « c »... contient"},
      {"name of 999 bytes", "a;" + std::string(999, 'x') + "\n", "1: nom de 999 octets, plus que les 998"},
  };
  expectFirstErrors(cases, readEdgeList);
  // The accepted side of the limit, one byte shorter than the name refused just above; a change of
  // the limit must move both.
  ImportModel longest;
  readEdgeList("a;" + std::string(998, 'x') + "\n", longest);
  EXPECT_TRUE(longest.errors.empty()) << "998 bytes fit the program's buffer";
}

TEST(Table, NamesAcrossDownOrBoth) {
  // One network in three layouts, each with its own separator: names across and down, across only,
  // down only. The reader has to tell from the cells alone which of them it has.
  const std::vector<std::string> tables = {
      ";A;B;C\nA;0;1;-1\nB;1;0;0\nC;-1;0;0\n",
      "A B C\n0 1 -1\n1 0 0\n-1 0 0\n",
      "A\t0\t1\t-1\nB\t1\t0\t0\nC\t-1\t0\t0\n",
  };
  for (const std::string& table : tables) {
    ImportModel model;
    readTable(table, model);
    EXPECT_TRUE(model.errors.empty()) << table << ::testing::PrintToString(notesOf(model.errors));
    EXPECT_EQ(model.names, (std::vector<std::string>{"A", "B", "C"})) << table;
    // The table holds each edge twice, once on either side of the diagonal, and the model must
    // receive it once, from the earlier row: A to B, then A to C. Cells of 0 give nothing.
    EXPECT_EQ(namedEdges(model), (std::vector<NamedEdge>{{"A", "B"}, {"A", "C", -1}})) << table;
  }
  ImportModel loop;
  // The 1 is on the diagonal, A facing itself: dropped with a note like a loop in a list, not
  // refused.
  readTable(";A;B\nA;1;1\nB;1;0\n", loop);
  expectNotes({"2: boucle « A » - « A »"}, notesOf(loop.notes), "loop");
  expectFirstErrors(
      {
          {"not symmetric", ";A;B\nA;0;1\nB;0;0\n", "2: la case de « B » vaut 1, celle qui lui répond 0"},
          {"not square", ";A;B\nA;0;1\nB;1\n", "3: ligne de 1 cases au lieu de 2"},
          {"names that differ", ";A;B\nA;0;1\nC;1;0\n", "2: les noms de la première colonne ne sont pas"},
          {"no names", "0;1\n1;0\n", "1: ni ligne ni colonne de noms"},
          {"a cell that is no number", ";A;B\nA;0;x\nB;1;0\n", "2: case « x » : un entier attendu"},
          {"more names than rows", "A;B;C\n0;1;0\n1;0;0\n", "1: 3 noms pour 2 lignes de cases"},
          {"a first field that is no field", "\"x\"y;B\nA;0;1\nB;1;0\n",
           "1: « y » après un guillemet fermant"},
      },
      readTable);
}

TEST(EdgeList, FindsTheSeparatorOnTheFirstLineOutsideQuotes) {
  // The comment line is skipped and the semicolon inside quotes does not count, which leaves the
  // comma. The next two lines show the precedence: a semicolon wins over a tab, a tab over a
  // comma. In the last, the first line has only a blank, and the semicolon of the second comes too
  // late.
  EXPECT_EQ(splitEdgeList("# a;b\n\"x;y\",z\n").separator, ',');
  EXPECT_EQ(splitEdgeList("a\tb;c\n").separator, ';');
  EXPECT_EQ(splitEdgeList("a\tb,c\n").separator, '\t');
  EXPECT_EQ(splitEdgeList("a b\nc;d\n").separator, ' ');
}

TEST(PointOrder, ChosenPointsFirstAndLastOthersKeepTheirOrder) {
  ImportModel model;
  // Gives the points a to e the indices 0 to 4, in the order they are met.
  readEdgeList("a;b\nb;c\nc;d\nd;e\n", model);
  // Captures the model by reference, so the errors of the calls gather in it; the check that there
  // are none has to come before the two calls meant to fail.
  const auto orderOf = [&](std::optional<std::string> first, std::optional<std::string> last) {
    return pointOrder(model, first, last);
  };
  EXPECT_EQ(orderOf(std::nullopt, std::nullopt), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  // The result is indexed by point and gives its new place; it is not the list of points in their
  // new order. With c first, a goes to place 1, b to 2, c to 0, and d and e keep 3 and 4: {1, 2,
  // 0, 3, 4}. The list of points would read {2, 0, 1, 3, 4}.
  EXPECT_EQ(orderOf("c", std::nullopt), (std::vector<std::uint32_t>{1, 2, 0, 3, 4}));
  EXPECT_EQ(orderOf(std::nullopt, "b"), (std::vector<std::uint32_t>{0, 4, 1, 2, 3}));
  EXPECT_EQ(orderOf("e", "a"), (std::vector<std::uint32_t>{4, 1, 2, 3, 0}));
  EXPECT_TRUE(model.errors.empty());
  // The orders returned here are of no interest, only the errors left in the model. One point
  // cannot be both first and last, so "b" for both is an error of its own.
  orderOf("z", std::nullopt);
  orderOf("b", "b");
  expectNotes({"0: --depart « z » : aucun point de ce nom", "0: --depart et --arrivee nomment le même point"},
              notesOf(model.errors), "errors");
}

// "café" typed composed and decomposed is one point, named in the composed
// form; "Valence" and "valence" are two, each pair said where it meets.
TEST(PointNames, SpellingsOfOneNameAreOnePointCaseAloneMakesTwo) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the Windows build has no libutf8proc: it compares names as bytes, not in Unicode's normal form";
#endif
  // The same word on screen but not in bytes: composed it takes 5, the é being one code point of
  // two bytes; decomposed it takes 6, an e followed by a combining accent of two bytes.
  const std::string composed = "caf\u00E9";
  const std::string decomposed = "cafe\u0301";
  ImportModel model;
  readEdgeList(decomposed + ";a\n" + composed + ";b\nValence;a\nvalence;b\n" + decomposed + ";c\n", model);
  EXPECT_TRUE(model.errors.empty()) << ::testing::PrintToString(notesOf(model.errors));
  EXPECT_EQ(model.names, (std::vector<std::string>{composed, "a", "b", "Valence", "valence", "c"}));
  EXPECT_EQ(namedEdges(model),
            (std::vector<NamedEdge>{
                {composed, "a"}, {composed, "b"}, {"Valence", "a"}, {"valence", "b"}, {composed, "c"}}));
  expectNotes({"2: « " + composed + " » est « " + composed +
                   " » (ligne 1) écrit autrement en Unicode (composé ou décomposé) : un seul point",
               "4: « valence » et « Valence » (ligne 3) ne diffèrent que par la casse : ce sont deux points"},
              notesOf(model.notes), "notes");
  // The name was given decomposed and the point is stored composed, so the lookup must normalise
  // as the reader does. Entry 0 is the place of the point "café", and place 0 is the start.
  EXPECT_EQ(pointOrder(model, decomposed, std::nullopt)[0], 0u) << "--depart in either spelling";
  ImportModel accents;
  // Case is compared beyond ASCII too: É and é are different letters in bytes and in normal form,
  // and the note must still appear.
  readEdgeList("\u00C9vreux;b\n\u00E9vreux;b\n", accents);
  expectNotes({"2: « évreux » et « Évreux » (ligne 1) ne diffèrent que par la casse"}, notesOf(accents.notes),
              "accents");
}

TEST(PointNames, ANameThatIsNoPointOffersTheNearest) {
  ImportModel model;
  readEdgeList("Lyon;Paris\nLyons;Saint-Étienne\nMarseille;Paris\n", model);
  // Both names are unknown in each of the two calls, and one failure does not hide the other: four
  // errors gather in the model, the start before the end each time.
  pointOrder(model, "lyon", "Zzzzzz");
  pointOrder(model, "saint-etienne", "marseile");
  expectNotes(
      {"0: --depart « lyon » : aucun point de ce nom ; les plus proches : « Lyon », « Lyons »",
       "0: --arrivee « Zzzzzz » : aucun point de ce nom\n",
       "0: --depart « saint-etienne » : aucun point de ce nom ; le plus proche : « Saint-Étienne »",
       "0: --arrivee « marseile » : aucun point de ce nom ; le plus proche : « Marseille »"},
      [&] {
        // The comparison is by prefix, so extra words at the end of a message would pass unseen.
        // With a line feed added to each text, the expectation "aucun point de ce nom\n" proves
        // that nothing follows it: Zzzzzz gets no suggestion. The other expectations stop earlier
        // and are not affected.
        std::vector<std::string> texts = notesOf(model.errors);
        for (std::string& text : texts) text += "\n";
        return texts;
      }(),
      "errors");
}

// What a writer puts in a file, read back.
template <typename Write>
std::string written(Write write) {
  // A temporary file is open for writing and reading, and goes away when closed.
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(write(file));
  // Between writing and reading the same stream, C requires a flush or a repositioning; this does
  // it and goes back to the first byte.
  std::rewind(file);
  std::string text;
  // `c` is an int so that EOF stays distinct from a byte of value FF; it becomes a char once the
  // end is ruled out.
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

TEST(ImportWriter, TheUsualLayoutsRenumbered) {
  ImportModel model;
  readEdgeList("Orléans;b\nb;Le Mans;-1\nOrléans;Le Mans\nz\n", {"", "", "3"}, model);
  // The points were met as Orléans, b, Le Mans, z. With b first and Orléans last, the places are b
  // 0, Le Mans 1, z 2, Orléans 3, and the rows and names below follow them.
  const std::vector<std::uint32_t> order = pointOrder(model, "b", "Orléans");
  const Network network = networkOf(model, order);
  // Row 0 is b: -1 towards Le Mans in column 1, 1 towards Orléans in column 3. The point z has no
  // edge but keeps its row and column of zeros. Cells are separated by one blank, with none after
  // the last.
  EXPECT_EQ(written([&](std::FILE* f) { return writeMatrix(f, network); }),
            "0 -1 0 1\n-1 0 0 1\n0 0 0 0\n1 1 0 0\n");
  // Names are padded with blanks to the longest one, counted in bytes: Orléans has 7 letters but 8
  // bytes, so "b" gets 7 blanks and "Le Mans" one. Each line ends with CR LF, whereas the matrix
  // has plain line feeds.
  EXPECT_EQ(written([&](std::FILE* f) { return writeNames(f, model, order); }),
            "b       \r\nLe Mans \r\nz       \r\nOrléans\r\n");
  EXPECT_EQ(longestName(model), 8u) << "Orléans is 8 bytes";
  // From b, the first point, an edge leads straight to Orléans, the last. With z first instead,
  // nothing leaves the start, so the last point is out of reach whichever it is.
  EXPECT_TRUE(lastReachable(network));
  EXPECT_FALSE(lastReachable(networkOf(model, pointOrder(model, "z", std::nullopt))));
}

// The matrix written for random networks, values other than 1 among them, is
// the usual layout of their cells; the last rounds take several of the
// writer's blocks, with rows across their boundaries.
TEST(ImportWriter, MatrixReadsBackAsTheNetwork) {
  // A fixed seed gives the same networks on each run. The numbers are reduced with % and not by a
  // standard distribution, whose results may differ from one library to another.
  std::mt19937 random(17);
  for (int round = 0; round < 22; ++round) {
    // Rounds 0 to 19 take 1 to 70 points; rounds 20 and 21 take 520 and 521.
    const std::int32_t size = round >= 20 ? 500 + round : 1 + static_cast<std::int32_t>(random() % 70);
    std::vector<test::Edge> edges;
    ImportModel model;
    // Names all the points first, in order of number, so that point k has index k - 1. Made by the
    // edges alone, they would come in the order met, and those without an edge would be missing.
    for (std::int32_t point = 1; point <= size; ++point) pointNamed(model, std::to_string(point), 0);
    for (std::int32_t a = 1; a <= size; ++a) {
      for (std::int32_t b = a + 1; b <= size; ++b) {
        // Keeps about one pair in five. As b is above a, no loop or repeated pair arises, and the
        // model and `edges` hold the same edges.
        if (random() % 5 != 0) continue;
        // A quarter of the edges get -1, -2 or -3. The list reader refuses the last two, but
        // addEdge takes them, and the writer must print whatever the network holds.
        const std::int32_t value = random() % 4 == 0 ? -static_cast<std::int32_t>(random() % 3 + 1) : 1;
        edges.push_back({a, b, value});
        addEdge(model, std::to_string(a), std::to_string(b), value, 0);
      }
    }
    // With no point chosen, each keeps its index as its place, so the rows come out in the order
    // of the numbers used in `edges`.
    const std::vector<std::uint32_t> order = pointOrder(model, std::nullopt, std::nullopt);
    const std::string text = written([&](std::FILE* f) { return writeMatrix(f, networkOf(model, order)); });
    // The expected text is built from `edges` by the test helpers and not from the model, so an
    // error in addEdge, networkOf or writeMatrix shows as a difference.
    EXPECT_EQ(text, test::matrixText(size, test::matrixOf(size, edges))) << "round " << round;
  }
}

// Long runs of rows of 0s and 1s between rows with -1s, over many of the
// writer's blocks: every row in its place whatever its neighbours' kind, the
// rows of a run made afresh after each write.
TEST(ImportWriter, RunsOfPlainRowsBetweenValuedRows) {
  struct Case {
    std::int32_t size;
    // One edge in this many, on average, is worth -1; with 1 they all are.
    std::uint32_t minusOneIn;  // 0: none
  };
  std::mt19937 random(23);
  // With 700 points there are 2100 draws, so 500 gives about four edges of -1, far apart between
  // long runs of plain rows, and 40 gives about fifty. With a single point all the draws are
  // loops, and the matrix is one 0.
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{700, 0}, Case{700, 500}, Case{700, 40}}) {
    ImportModel model;
    for (std::int32_t point = 1; point <= c.size; ++point) pointNamed(model, std::to_string(point), 0);
    std::vector<test::Edge> edges;
    std::set<std::pair<std::int32_t, std::int32_t>> met;
    for (std::int32_t k = 0; k < 3 * c.size; ++k) {
      const std::int32_t a = 1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(c.size));
      const std::int32_t b = 1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(c.size));
      // The set holds each pair with its smaller end first, so a pair drawn again the other way
      // round is caught too. A loop or repeat let through would be dropped by addEdge but stay in
      // `edges`, and the two sides would no longer describe the same network.
      if (a == b || !met.insert({std::min(a, b), std::max(a, b)}).second) continue;
      // The test for 0 must come first: it keeps the % from dividing by zero.
      const std::int32_t value = c.minusOneIn != 0 && random() % c.minusOneIn == 0 ? -1 : 1;
      edges.push_back({a, b, value});
      // The ends go in as drawn, sometimes the larger first, so the writer's symmetry is tried
      // from both sides.
      addEdge(model, std::to_string(a), std::to_string(b), value, 0);
    }
    const std::vector<std::uint32_t> order = pointOrder(model, std::nullopt, std::nullopt);
    const std::string text = written([&](std::FILE* f) { return writeMatrix(f, networkOf(model, order)); });
    EXPECT_EQ(text, test::matrixText(c.size, test::matrixOf(c.size, edges))) << c.size << " points";
  }
}

// A matrix the file refuses, whether it fits in one block or takes several,
// its rows all 0s and 1s or not, is reported as not written.
TEST(ImportWriter, AMatrixThatCannotBeWrittenIsReported) {
  for (const std::int32_t value : {1, -1}) {
    for (const std::int32_t size : {3, 600}) {
      ImportModel model;
      for (std::int32_t point = 1; point <= size; ++point) pointNamed(model, std::to_string(point), 0);
      // A single edge between the first and last points puts its value in the first and last rows;
      // the rows between are all zeros.
      addEdge(model, "1", std::to_string(size), value, 0);
      const Network network = networkOf(model, pointOrder(model, std::nullopt, std::nullopt));
      std::FILE* full = test::failingWrites();
      ASSERT_NE(full, nullptr);
      // With 3 points and a value of 1 the text is 18 bytes, little enough for a buffered stream
      // to accept and to fail on only when flushed. The writer must report that late failure as
      // well as an early one.
      EXPECT_FALSE(writeMatrix(full, network)) << size << " points, value " << value;
      std::fclose(full);
    }
  }
}

// Every name and extension of the table chooses its own format and no other:
// a row that repeated another's would never be chosen. The unused places of a
// row, and a file without an extension, choose nothing but the first format.
TEST(Formats, EachNameAndExtensionChoosesItsOwnRow) {
  for (const Format& format : kFormats) {
    for (const std::string_view name : format.names) {
      if (!name.empty()) {
        // Compares addresses, so the row found must be the one being visited: a name repeated in a
        // later row would lead back to the first and fail here.
        EXPECT_EQ(formatNamed(name), &format) << name;
      }
    }
    for (const std::string_view extension : format.extensions) {
      if (!extension.empty()) {
        EXPECT_EQ(&formatOf("routes." + std::string(extension)), &format) << extension;
      }
    }
  }
  // A name chosen by the user and not known gives null, which the caller must handle; a path, on
  // the contrary, always leads to a format in the cases below.
  EXPECT_EQ(formatNamed(""), nullptr);
  EXPECT_EQ(formatNamed("xls"), nullptr);
  // The extension is matched with its case, so "DOT" is not "dot", and it is looked for in the
  // file's own name: the dot of the folder "dossier.dot" does not count.
  for (const std::string path : {"routes", "routes.", "routes.csv", "routes.DOT", "dossier.dot/routes"}) {
    EXPECT_EQ(&formatOf(path), &kFormats[0]) << path;
  }
  // The text is compared whole, so the order of the formats, the single name shown for each and
  // the "ou" before the last are all fixed here.
  EXPECT_EQ(formatNames(), "liste, table, dot, graphml, gexf, gml, pajek ou adjacence");
}

const std::string kExampleNodes[] = {"Paris",   "Orleans", "Tours",  "Chartres",
                                     "Le Mans", "Angers",  "Rennes", "Nantes"};

TEST(GraphFiles, GraphvizNodesInOrderEdgesWithValues) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no Graphviz or XML reader";
#endif
  ImportModel model;
  readGraphviz(
      "graph routes {\n  Paris -- Orleans -- Tours;\n  \"Le Mans\" [label=\"Le Mans (72)\"];\n"
      "  Tours -- \"Le Mans\" [valeur=-1];\n  Tours -- Orleans;\n  Tours -- Tours;\n}\n",
      model);
  EXPECT_TRUE(model.errors.empty()) << ::testing::PrintToString(notesOf(model.errors));
  EXPECT_EQ(model.names, (std::vector<std::string>{"Paris", "Orleans", "Tours", "Le Mans (72)"}));
  EXPECT_EQ(
      namedEdges(model),
      (std::vector<NamedEdge>{{"Paris", "Orleans"}, {"Orleans", "Tours"}, {"Tours", "Le Mans (72)", -1}}));
  expectNotes({"0: arête « Tours » - « Orleans » en double", "0: boucle"}, notesOf(model.notes), "notes");

  ImportModel directed;
  // The network has no directions, so a to b and b to a are one edge: the first is kept and the
  // second noted as a duplicate.
  readGraphviz("digraph { a -> b; b -> a; }", directed);
  EXPECT_EQ(directed.edges.size(), 1u);
  expectNotes({"0: graphe orienté (digraph)", "0: arête « b » - « a » en double"}, notesOf(directed.notes),
              "digraph");
}

TEST(GraphFiles, GraphvizErrors) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no Graphviz or XML reader";
#endif
  const std::vector<BadCase> cases = {
      {"syntax", "graph { a -- ; }", "0: Graphviz ne peut lire ce fichier : syntax error in line 1"},
      {"an ID that is another node's label", "graph { x [label=y]; y [label=z]; z }",
       "0: les nœuds « x » et « y » s'appelleraient tous deux « y » : --noms id les nomme"},
      {"a second graph that is not Graphviz", "graph A { a } graph B { b -- }", "0: Graphviz ne peut lire"},
      {"a zero byte", std::string("graph {\n a\0 }", 14), "2: un octet nul"},
      {"Latin-1 without its charset",
       "graph {\n \"Orl\xE9"
       "ans\" -- Tours }",
       "2: octet \\xE9 en colonne 6 : le fichier n'est pas en UTF-8 ; --encodage cp1252 le convertit"},
      {"a charset iconv does not know", "graph { charset=klingon; a }",
       "0: charset « klingon » : encodage inconnu"},
      {"value", "graph { a -- b [valeur=deux] }", "0: valeur « deux »"},
      {"name with a line end", "graph { \"a\nb\" -- c }", "0: le nom « a »... contient une fin de ligne"},
  };
  expectFirstErrors(cases, readGraphviz);
}

std::string graphml(const std::string& keys, const std::string& graph, const std::string& prologue = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prologue +
         "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n" + keys +
         "<graph id=\"G\" edgedefault=\"undirected\">\n" + graph + "</graph>\n</graphml>\n";
}

TEST(GraphFiles, GraphmlNamesFromIdsOrKeysEdgesWithValues) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no Graphviz or XML reader";
#endif
  ImportModel byId;
  // The edge goes from b to a although a is declared first: its ends stay in the order written,
  // while the points follow the order of the nodes.
  readGraphml(graphml("", "<node id=\"a\"/><node id=\"b\"/>\n<edge source=\"b\" target=\"a\"/>\n"), byId);
  EXPECT_TRUE(byId.errors.empty()) << ::testing::PrintToString(notesOf(byId.errors));
  EXPECT_EQ(namedEdges(byId), (std::vector<NamedEdge>{{"b", "a"}}));

  ImportModel byName;
  readGraphml(
      graphml("<key id=\"l\" for=\"node\" attr.name=\"label\"/>\n"
              "<key id=\"n\" for=\"node\" attr.name=\"name\"/>\n"
              "<key id=\"v\" for=\"edge\" attr.name=\"valeur\"/>\n",
              "<edge source=\"n1\" target=\"n0\"><data key=\"v\">-1</data></edge>\n"
              "<node id=\"n0\"><data key=\"l\">x</data><data key=\"n\">Orléans &amp; Loire</data></node>\n"
              "<node id=\"n1\"><data key=\"n\"><![CDATA[Le Mans]]></data></node>\n"
              "<edge source=\"n0\" target=\"n1\" directed=\"true\"/>\n"),
      byName);
  EXPECT_TRUE(byName.errors.empty()) << ::testing::PrintToString(notesOf(byName.errors));
  EXPECT_EQ(byName.names, (std::vector<std::string>{"Orléans & Loire", "Le Mans"}));
  EXPECT_EQ(namedEdges(byName), (std::vector<NamedEdge>{{"Le Mans", "Orléans & Loire", -1}}));
  expectNotes({"10: arête orientée", "10: arête « Orléans & Loire » - « Le Mans » en double (déjà ligne 7)"},
              notesOf(byName.notes), "notes");
}

TEST(GraphFiles, GraphmlErrors) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no Graphviz or XML reader";
#endif
  const std::vector<BadCase> cases = {
      {"not XML", "<graphml><graph>", "1: XML illisible"},
      {"no graph", "<?xml version=\"1.0\"?><racine/>", "0: pas de graphe"},
      {"unknown node", graphml("", "<node id=\"a\"/>\n<edge source=\"a\" target=\"b\"/>\n"),
       "5: arête dont le target « b » n'est l'id d'aucun nœud"},
      {"two nodes with one id", graphml("", "<node id=\"a\"/>\n<node id=\"a\"/>\n"),
       "5: deux nœuds ont l'id « a »"},
      {"value of 3",
       graphml("<key id=\"v\" for=\"edge\" attr.name=\"value\"/>\n",
               "<node id=\"a\"/><node id=\"b\"/>\n<edge source=\"a\" target=\"b\"><data "
               "key=\"v\">3</data></edge>\n"),
       "6: valeur 3"},
      {"internal entity in a name",
       graphml("", "<node id=\"&e;\"/>\n", "<!DOCTYPE graphml [<!ENTITY e \"x\">]>\n"),
       "5: nœud sans id lisible"},
  };
  expectFirstErrors(cases, readGraphml);
}

// `text` with every `from` made `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the text just put in, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty: an empty string is found at any position and the loop would
  // not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A GraphML or GEXF file must never make the reader open another file: an external
// entity or DTD names one, and what it holds must not reach a name.
TEST(GraphFiles, GraphmlOpensNothingItNames) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build has no Graphviz or XML reader";
#endif
  // The files really exist, so a reader that followed the reference would find "SECRET"; without
  // them, a failed opening could pass for a refusal to open. The folder must outlive the reads
  // below.
  test::ScratchDir dir;
  const std::string secret = dir.write("secret.txt", "SECRET");
  const std::string dtd = dir.write("g.dtd", "<!ENTITY fromdtd \"SECRET\">");
  // Two ways for XML to name a file: an entity x whose text is the file, and an external DTD that
  // defines the entity fromdtd.
  const std::vector<std::string> prologues = {
      "<!DOCTYPE graphml [<!ENTITY x SYSTEM \"file://" + secret + "\">]>\n",
      "<!DOCTYPE graphml SYSTEM \"file://" + dtd + "\">\n",
  };
  for (const std::string& prologue : prologues) {
    // Each entity is tried under each prologue, so in two of the four cases it is not declared at
    // all. Those must end in an error as well, not in a node quietly named by its id.
    for (const std::string& entity : {std::string("&x;"), std::string("&fromdtd;")}) {
      ImportModel model;
      readGraphml(graphml("<key id=\"n\" for=\"node\" attr.name=\"name\"/>\n",
                          "<node id=\"a\"><data key=\"n\">" + entity + "</data></node>\n<node id=\"b\"/>\n",
                          prologue),
                  model);
      for (const std::string& name : model.names)
        EXPECT_EQ(name.find("SECRET"), std::string::npos) << prologue;
      EXPECT_FALSE(model.errors.empty()) << prologue << entity;
      ImportModel gexf;
      // A DOCTYPE names the root element, so the same prologue has to say gexf here.
      const std::string gexfPrologue = replaced(prologue, "graphml", "gexf");
      // In GEXF the label is an attribute, and XML allows no external entity there. Unlike the
      // GraphML case, the reader may drop the unreadable label and name the node by its id, so
      // both outcomes are accepted below, but never the content of the file.
      formatNamed("gexf")->read("<?xml version=\"1.0\"?>\n" + gexfPrologue +
                                    "<gexf><graph><nodes><node id=\"a\" label=\"" + entity +
                                    "\"/></nodes></graph></gexf>",
                                {}, gexf);
      for (const std::string& name : gexf.names)
        EXPECT_EQ(name.find("SECRET"), std::string::npos) << prologue;
      // Refused, or named by its id.
      EXPECT_TRUE(!gexf.errors.empty() || gexf.names == std::vector<std::string>{"a"})
          << gexfPrologue << entity;
    }
  }
}

}  // namespace
}  // namespace chemins::importer
