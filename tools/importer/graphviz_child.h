// A Graphviz file parsed by Graphviz's own reader (cgraph) in a child
// process, and handed back as plain values: cgraph does not survive a failed
// allocation (its code goes on with a null pointer), and the importer must.
//
// Invariants:
// - Every graph of the text is parsed, as cgraph reads a file; the first is
//   described whole: its nodes in the order of the file with the attributes
//   the importer reads, its edges in the order of the file.
// - Whatever becomes of the child, the importer goes on: a child that ran
//   short of memory (cgraph's allocator or the description refused some) is
//   a std::bad_alloc in the importer, which says so as for any shortage; a
//   child that died otherwise is an error said in words, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chemins::importer {

struct DotNode {
  std::string id;
  std::string label;  // empty when the node has none
  bool htmlLabel = false;
  std::string shape;
};

struct DotEdge {
  std::uint32_t tail = 0;  // indices into the nodes
  std::uint32_t head = 0;
  std::string value;  // the "valeur" attribute, empty when none
};

struct DotGraph {
  std::string error;        // Graphviz's words when it cannot read the text
  std::uint32_t count = 0;  // graphs in the text
  std::string name;         // of the first graph
  bool directed = false;
  std::string charset;
  std::vector<DotNode> nodes;
  std::vector<DotEdge> edges;
};

DotGraph parseDot(std::string_view text);

}  // namespace chemins::importer
