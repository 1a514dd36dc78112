/*
 * Gives the nodes of a graph file distinct names, then makes them points of the model.
 * settleNames() first renames the nodes that share a name, reported in one note built by
 * countNode() and noteNodes(), then checks the result for clashes left over. No point is added
 * unless that check passes.
 */
#include "node_names.h"

#include <string_view>
#include <unordered_map>

namespace chemins::importer {

void countNode(NodeCount& counted, const std::string& example) {
  if (counted.count++ == 0) counted.example = example;
}

void noteNodes(const NodeCount& counted, const std::string& what, ImportModel& model) {
  if (counted.count == 0) return;
  // One node is "nommé par son", several "nommés par leur".
  std::string said = what;
  const std::string_view plural = "nommés par leur";
  if (const std::size_t at = said.find(plural); counted.count == 1 && at != std::string::npos) {
    said.replace(at, plural.size(), "nommé par son");
  }
  model.notes.push_back({0, std::to_string(counted.count) + (counted.count == 1 ? " nœud " : " nœuds ") +
                                said + ", ainsi " + counted.example});
}

void settleNames(std::vector<GraphNode>& nodes, ImportModel& model) {
  std::unordered_map<std::string, std::uint32_t> uses;
  // The counts are taken before any renaming and not updated, so every node that shares a label is
  // renamed, the first included.
  for (const GraphNode& node : nodes) ++uses[node.name];
  NodeCount shared;
  for (GraphNode& node : nodes) {
    if (uses[node.name] > 1 && node.name != node.id) {
      countNode(shared, quoted(node.id) + " (" + quoted(node.name) + ")");
      node.name = node.id;
    }
  }
  noteNodes(shared, "dont l'étiquette est aussi celle d'un autre, nommés par leur identifiant", model);
  // Renaming can itself make a clash: if n1 and n2 are both labelled "Rome" and n3 is labelled
  // "n1", the first pass names n1 by its ID, which n3 already bears.
  std::unordered_map<std::string, const GraphNode*> owner;
  bool unique = true;
  for (const GraphNode& node : nodes) {
    const auto [place, added] = owner.try_emplace(node.name, &node);
    if (!added) {
      unique = false;
      model.errors.push_back({node.line, "les nœuds " + quoted(place->second->id) + " et " + quoted(node.id) +
                                             " s'appelleraient tous deux " + quoted(node.name) +
                                             " : --noms id les nomme par leur identifiant"});
    }
  }
  if (!unique) return;
  for (const GraphNode& node : nodes) pointNamed(model, node.name, node.line);
}

}  // namespace chemins::importer
