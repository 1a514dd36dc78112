// Networks drawn with other tools: a Graphviz file, read by Graphviz's own
// library, and GraphML, read by libxml2. Both read from memory, into the
// same model as an edge list, nodes first (in the order the file declares
// them), then edges.
//
// - Graphviz: a node's name, or its label when it has one of its own; an edge
//   attribute `valeur` gives the value of its cells. A digraph is taken as
//   undirected, with a warning. Graphviz keeps no line numbers.
// - GraphML: a node's id, or the text of its data for a node key named `name`,
//   `label` or `nom` (in that order of preference); an edge's data for a key
//   named `valeur` or `value` gives its value. Directed edges are taken as
//   undirected, with a warning. The file can make the reader open nothing:
//   no network, no external entity or DTD, and a name or id that holds an
//   entity reference (other than the predefined ones) is an error.
// - Two nodes with the same name are an error: they would be one point.
#pragma once

#include <string_view>

#include "import_model.h"

namespace chemins::importer {

void readGraphviz(std::string_view text, ImportModel& model);

void readGraphml(std::string_view text, ImportModel& model);

}  // namespace chemins::importer
