// Networks drawn with other tools: a Graphviz file, read by Graphviz's own
// library, and GraphML, read by libxml2. Both read from memory, into the
// same model as an edge list, nodes first (in the order the file declares
// them), then edges.
//
// - Graphviz: a node is identified by its ID, as Graphviz identifies it; its
//   name is its label made plain text (dot_labels.h), or its ID when it has no
//   label, when the label shows no text, when another node's label is the
//   same, or when the user asks for IDs. Two nodes whose names are still one
//   are an error naming both. An edge attribute `valeur` gives the value of
//   its cells. A digraph is taken as undirected, with a warning; graphs after
//   the first are left, with a note. The text is UTF-8 unless the graph's
//   charset says otherwise (it is then converted), or unless the user chose an
//   encoding (it is then converted before). Graphviz keeps no line numbers.
// - GraphML: a node's id, or the text of its data for a node key named `name`,
//   `label` or `nom` (in that order of preference); an edge's data for a key
//   named `valeur` or `value` gives its value. Directed edges are taken as
//   undirected, with a warning. The file can make the reader open nothing:
//   no network, no external entity or DTD, and a name or id that holds an
//   entity reference (other than the predefined ones) is an error.
// - Two nodes with the same name are an error: they would be one point.
#pragma once

#include <string>
#include <string_view>

#include "import_model.h"

namespace chemins::importer {

// Which of a node's texts names its point: its label, or its ID.
enum class NodeNames { Label, Id };

// The encoding the user chose: a Graphviz text comes already converted from
// it (its charset is then not looked at), an XML one is converted by its
// parser. Empty: none chosen.
struct GraphChoices {
  NodeNames names = NodeNames::Label;
  std::string encoding;
};

void readGraphviz(std::string_view text, const GraphChoices& choices, ImportModel& model);
void readGraphviz(std::string_view text, ImportModel& model);

void readGraphml(std::string_view text, const GraphChoices& choices, ImportModel& model);
void readGraphml(std::string_view text, ImportModel& model);

}  // namespace chemins::importer
