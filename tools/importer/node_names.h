// The names of a graph file's nodes made the names of points: a node is
// identified by its ID, as every graph format identifies it, and named by its
// label when it has one that shows text.
//
// Invariants, once settleNames() has run:
// - No two nodes have one name: nodes whose labels are the same are named by
//   their IDs instead (IDs are unique within a file), said in one note; two
//   nodes whose names are still one (an ID that is another node's label) are
//   an error that names both.
// - Every node is a point of the model, in the order of the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import_model.h"

namespace chemins::importer {

struct GraphNode {
  std::string id;
  std::string name;
  std::uint32_t line = 0;  // 0: the format gives none
};

// How many nodes a note is about, and the first of them, quoted.
struct NodeCount {
  std::uint32_t count = 0;
  std::string example;
};

void countNode(NodeCount& counted, const std::string& example);

// The note "N nœuds WHAT, ainsi EXAMPLE" when there is any; a "nommés" in
// `what` (and its "par leur") agrees with the count.
void noteNodes(const NodeCount& counted, const std::string& what, ImportModel& model);

// Names made unique as said above, then every node made a point.
void settleNames(std::vector<GraphNode>& nodes, ImportModel& model);

}  // namespace chemins::importer
