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
// - Graphviz, read by Graphviz's own library: a node's name, or its label when
//   it has one of its own; an edge attribute `valeur` gives the value of its
//   cells. A digraph is taken as undirected, with a warning. Graphviz keeps no
//   line numbers.
// - GraphML, read by libxml2: a node's id, or the text of its data for a node
//   key named `name`, `label` or `nom` (in that order of preference); an
//   edge's data for a key named `valeur` or `value` gives its value. Directed
//   edges are taken as undirected, with a warning. The file can make the
//   reader open nothing: no network, no external entity or DTD, and a name or
//   id that holds an entity reference (other than the predefined ones) is an
//   error.
// - In both, two nodes with the same name are an error: they would be one point.
#pragma once

#include <string_view>

#include "edge_list.h"
#include "import_model.h"

namespace chemins::importer {

// Thrown by a reader whose library this build lacks (the build for Windows
// has neither Graphviz's nor libxml2): the importer says so, with status 2.
struct ReaderAbsent {
  std::string_view library;
  std::string_view format;
};

void readGraphviz(std::string_view text, ImportModel& model);

void readGraphml(std::string_view text, ImportModel& model);

// What the user chose about how a file is read.
struct ReadChoices {
  ListColumns columns;  // an edge list's columns
};

// A reader of a format that takes no choice, as the table calls its readers.
template <void (*read)(std::string_view, ImportModel&)>
void withoutChoices(std::string_view text, const ReadChoices&, ImportModel& model) {
  read(text, model);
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
    {{"liste", "csv"}, {}, readChosenColumns},
    {{"table"}, {}, withoutChoices<readTable>},
    {{"dot", "gv"}, {"dot", "gv"}, withoutChoices<readGraphviz>},
    {{"graphml"}, {"graphml", "xml"}, withoutChoices<readGraphml>},
};

}  // namespace chemins::importer
