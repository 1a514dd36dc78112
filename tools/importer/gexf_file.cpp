// GEXF, Gephi's own format, read by libxml2 as GraphML is (xml_document.h):
// the nodes of <nodes>, named by their label attribute, else their id (with a
// note); the edges of <edges>, whose weights and other attribute values are
// left aside with one note.
#include <string>
#include <unordered_map>
#include <vector>

#include "import_formats.h"
#include "node_names.h"
#include "xml_document.h"

namespace chemins::importer {

namespace {

// Carries what the node pass learns over to the edge pass. Edges refer to nodes by id, and ids
// gives the place in nodes where the final name stands, so nodes must keep its order once filled.
struct Reading {
  ImportModel& model;
  NodeNames names;
  std::vector<GraphNode> nodes = {};
  std::unordered_map<std::string, std::size_t> ids = {};  // node id -> place in nodes
  NodeCount unlabelled = {};
  // 0 means no such edge has been met yet.
  std::uint32_t ignoredLine = 0;  // the first edge with a weight or values
  bool directed = false;
  bool directedSaid = false;
};

void takeNode(Reading& reading, const xmlNode* node) {
  const std::optional<std::string> id = attribute(node, "id");
  const std::optional<std::string> label = attribute(node, "label");
  // A label that is there but could not be read as text is an error, while an absent one only
  // falls back to the id; xmlHasProp tells the two apart.
  const bool unreadable = !label && xmlHasProp(node, reinterpret_cast<const xmlChar*>("label")) != nullptr;
  if (!id || unreadable) {
    reading.model.errors.push_back(
        {lineOf(node), !id ? "nœud sans id lisible" : "étiquette de nœud faite d'autre chose que du texte"});
    return;
  }
  // The place is taken before the push_back below, so it is the index the node is about to get.
  // Nothing may return between the two, or every later id would point one node too far.
  if (!reading.ids.try_emplace(*id, reading.nodes.size()).second) {
    reading.model.errors.push_back({lineOf(node), "deux nœuds ont l'id " + quoted(*id)});
    return;
  }
  const bool labelled = label && !label->empty() && reading.names == NodeNames::Label;
  // An empty label counts as none. When the caller asked for ids, labels are passed over without
  // being counted.
  if (!labelled && reading.names == NodeNames::Label) countNode(reading.unlabelled, quoted(*id));
  reading.nodes.push_back({*id, labelled ? *label : *id, lineOf(node)});
}

// The pointer leads into nodes, so it holds only while that vector does not grow; the edge pass
// adds no node.
const std::string* endName(Reading& reading, const xmlNode* edge, const char* end) {
  const std::optional<std::string> id = attribute(edge, end);
  const auto found = id ? reading.ids.find(*id) : reading.ids.end();
  if (found == reading.ids.end()) {
    reading.model.errors.push_back({lineOf(edge), std::string("arête dont le ") + end + " " +
                                                      quoted(id.value_or("")) + " n'est l'id d'aucun nœud"});
    return nullptr;
  }
  return &reading.nodes[found->second].name;
}

void takeEdge(Reading& reading, const xmlNode* edge) {
  // Both ends are looked up before giving up, so an edge with two unknown ends gets two errors.
  const std::string* from = endName(reading, edge, "source");
  const std::string* to = endName(reading, edge, "target");
  if (from == nullptr || to == nullptr) return;
  if (reading.ignoredLine == 0 && (attribute(edge, "weight") || firstChild(edge, "attvalues") != nullptr)) {
    reading.ignoredLine = lineOf(edge);
  }
  const std::optional<std::string> type = attribute(edge, "type");
  // The edge's own type wins over the graph's default: with a default of directed, an edge marked
  // undirected sets off no note.
  if (!reading.directedSaid && (type ? *type == "directed" : reading.directed)) {
    reading.model.notes.push_back(
        {lineOf(edge), "arête orientée : chaque arc est pris comme une arête, sans sens"});
    reading.directedSaid = true;
  }
  addEdge(reading.model, *from, *to, 1, lineOf(edge));
}

// The children of every <nodes> (or <edges>) of the graph, nested nodes'
// own lists included.
void walk(Reading& reading, const xmlNode* parent, bool edges) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (named(child, edges ? "edges" : "nodes")) {
      for (const xmlNode* item = child->children; item != nullptr; item = item->next) {
        if (named(item, edges ? "edge" : "node")) edges ? takeEdge(reading, item) : takeNode(reading, item);
        if (named(item, "node")) walk(reading, item, edges);
      }
    }
  }
}

void readDocument(const xmlNode* root, NodeNames names, ImportModel& model) {
  const xmlNode* graph = root != nullptr && named(root, "gexf") ? firstChild(root, "graph") : nullptr;
  if (graph == nullptr) {
    model.errors.push_back({0, "pas de graphe : l'élément gexf et son élément graph sont attendus"});
    return;
  }
  Reading reading{.model = model, .names = names};
  reading.directed = attribute(graph, "defaultedgetype") == "directed";
  walk(reading, graph, false);
  // Stops before the edges, since one that names a rejected node would only add a second error for
  // the same cause.
  if (!model.errors.empty()) return;
  // With no nodes, 0 == 0 would hold too, hence the second test.
  if (reading.unlabelled.count == reading.nodes.size() && !reading.nodes.empty()) {
    model.notes.push_back(
        {0, "aucun nœud n'a d'attribut label : les points sont nommés par l'id de leur nœud"});
  } else {
    noteNodes(reading.unlabelled, "sans attribut label, nommés par leur id", model);
  }
  settleNames(reading.nodes, model);
  if (!model.errors.empty()) return;
  // Edges wait for a pass of their own because they may stand before the nodes in the document,
  // and because they take the names as settleNames left them.
  walk(reading, graph, true);
  if (reading.ignoredLine != 0) {
    model.notes.push_back({reading.ignoredLine,
                           "poids et valeurs d'attributs des arêtes ignorés : le programme "
                           "ne connaît que des arêtes de valeur 1 ou -1"});
  }
}

}  // namespace

void readGexf(std::string_view text, const ReadChoices& choices, ImportModel& model) {
  const XmlDocument document = parseXml(text, choices.encoding, "GEXF", model);
  if (document) readDocument(xmlDocGetRootElement(document.get()), choices.names, model);
}

}  // namespace chemins::importer
