// Every format chemins-importer reads, in one table: the names --format
// takes, the extensions that choose it, and its reader. The lookups, the help
// and the messages are all made from the table, so a new format is its
// reader's file, its declaration and row here, and its build line.
//
// Every reader reads from memory into the same model (import_model.h), its
// problems included, nodes first (in the order the file declares them), then
// edges. The edge list and the table are described in edge_list.h; the
// formats drawn with other tools below, each above its reader:
//
// - Every text is UTF-8 when read: formats with no encoding of their own are
//   converted from the user's --encodage, or checked (text_encoding.h), before
//   their reader sees them; the others settle it themselves.
// - In every graph format a node is identified by its ID, and named by its
//   label or its ID as node_names.h says; --noms id names every point by its ID.
// - Graphviz, read by Graphviz's own library: the name is the node's label
//   made plain text (dot_labels.h); an edge attribute `valeur` gives the value
//   of its cells. A digraph is taken as undirected, with a warning; graphs
//   after the first are left, with a note. The text is converted from the
//   user's encoding, else from the graph's charset when it is not UTF-8.
//   Graphviz keeps no line numbers.
// - GraphML, read by libxml2 (xml_document.h): the name is the text of the
//   node's data for a node key named `name`, `label` or `nom` (in that order
//   of preference, in any case), else yEd's y:NodeLabel, else the id, with a
//   note; an edge's data for a key named `valeur` or `value` gives its value,
//   other edge data is left with a note. Directed edges are taken as
//   undirected, with a warning. The encoding is the document's, or the user's.
#pragma once

#include <string>
#include <string_view>

#include "edge_list.h"
#include "import_model.h"
#include "text_encoding.h"

namespace chemins::importer {

// Which of a node's texts names its point: its label, or its ID.
enum class NodeNames { Label, Id };

// Thrown by a reader whose library this build lacks (the build for Windows
// has neither Graphviz's nor libxml2): the importer says so, with status 2.
struct ReaderAbsent {
  std::string_view library;
  std::string_view format;
};

// What the user chose about how a file is read.
struct ReadChoices {
  ListColumns columns;                 // an edge list's columns
  NodeNames names = NodeNames::Label;  // --noms
  std::string encoding;                // --encodage; empty: UTF-8, or what the file says
};

void readGraphviz(std::string_view text, const ReadChoices& choices, ImportModel& model);
void readGraphviz(std::string_view text, ImportModel& model);

void readGraphml(std::string_view text, const ReadChoices& choices, ImportModel& model);
void readGraphml(std::string_view text, ImportModel& model);

// GML (NetworkX's write_gml, igraph, Gephi) and Pajek's .net, read by igraph:
// a node named by its label (GML's `label`, else `name`; Pajek's quoted
// label), else by its id (GML) or number (Pajek), with a note; edge
// attributes (weights) left aside with one note.
void readGml(std::string_view text, const ReadChoices& choices, ImportModel& model);
void readPajek(std::string_view text, const ReadChoices& choices, ImportModel& model);

// GEXF, Gephi's own format, read by libxml2 as GraphML is: a node named by
// its label attribute, else its id, with a note; weights and attribute
// values left aside with one note.
void readGexf(std::string_view text, const ReadChoices& choices, ImportModel& model);

// A reader of a format that takes no choice, as the table calls its readers.
template <void (*read)(std::string_view, ImportModel&)>
void withoutChoices(std::string_view text, const ReadChoices&, ImportModel& model) {
  read(text, model);
}

// A reader of a format that declares no encoding, given its text in UTF-8.
template <void (*read)(std::string_view, const ReadChoices&, ImportModel&)>
void inUtf8(std::string_view text, const ReadChoices& choices, ImportModel& model) {
  std::string converted;
  if (asUtf8(text, converted, choices.encoding, model)) read(text, choices, model);
}

// The edge list with the columns chosen.
inline void readChosenColumns(std::string_view text, const ReadChoices& choices, ImportModel& model) {
  readEdgeList(text, choices.columns, model);
}

struct Format {
  // What --format takes; the first name is the one the help and the messages show.
  std::string_view names[2];
  // What a file's name ends with, after its last dot, to be read in this
  // format without --format; none: only by its name.
  std::string_view extensions[3];
  void (*read)(std::string_view text, const ReadChoices& choices, ImportModel& model);
};

// In the order the help lists them. A file whose extension no format claims
// is read in the first one.
inline constexpr Format kFormats[] = {
    {{"liste", "csv"}, {}, inUtf8<readChosenColumns>},
    {{"table"}, {}, inUtf8<withoutChoices<readTable>>},
    {{"dot", "gv"}, {"dot", "gv"}, readGraphviz},
    {{"graphml"}, {"graphml", "xml"}, readGraphml},
    {{"gexf"}, {"gexf"}, readGexf},
    {{"gml"}, {"gml"}, inUtf8<readGml>},
    {{"pajek", "net"}, {"net", "paj"}, inUtf8<readPajek>},
    {{"adjacence", "adjlist"}, {"adjlist"}, inUtf8<withoutChoices<readAdjacencyList>>},
};

}  // namespace chemins::importer
