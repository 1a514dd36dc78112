/*
 * Turns a parsed GraphML tree into the nodes' names and the model's edges. The key declarations
 * are read first, since they tell which data elements hold names and values. The same tree is then
 * walked twice: the first walk fills a table of nodes and an index from id to place in it, and the
 * names are settled on that table; the second resolves each edge's ends through the index and adds
 * it to the model. A shared state carries all of this between the steps. Errors gather within a
 * walk, so one run reports several, but any error stops the work before the next step.
 */
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dot_labels.h"
#include "import_formats.h"
#include "node_names.h"
#include "xml_document.h"

namespace chemins::importer {

namespace {

// Only ASCII letters change, so the bytes of a UTF-8 sequence pass through untouched, whatever the
// locale.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// The keys' ids by what they mean: which one holds node names (a key of
// its own, or yEd's graphics, whose labels are y:NodeLabel elements), which
// one edge values, and the other edge keys, whose data is left aside.
struct Keys {
  std::string name;
  // Lower is preferred; 99 stands for no name key yet.
  int nameRank = 99;
  std::vector<std::string> graphics;
  std::string value;
  std::unordered_map<std::string, std::string> otherEdge;  // id -> attr.name
};

void takeKey(const xmlNode* key, Keys& keys) {
  const std::string id = attribute(key, "id").value_or("");
  const std::string meaning = lowered(attribute(key, "attr.name").value_or(""));
  const std::string domain = attribute(key, "for").value_or("all");
  const bool forNodes = domain == "node" || domain == "all";
  const bool forEdges = domain == "edge" || domain == "all";
  const std::optional<std::string> yfiles = attribute(key, "yfiles.type");
  // An unrecognised meaning ranks 99, which is never below nameRank, so such a key is never taken
  // for names. The strict comparison also keeps the first of two keys of equal rank: with "label"
  // then "name" declared, the rank goes 99, 1, 0 and "name" wins; in the other order "label" (1 <
  // 0 is false) changes nothing.
  const int rank = meaning == "name" ? 0 : meaning == "label" ? 1 : meaning == "nom" ? 2 : 99;
  if (forNodes && rank < keys.nameRank) {
    keys.name = id;
    keys.nameRank = rank;
  }
  if (forNodes && yfiles == "nodegraphics") keys.graphics.push_back(id);
  // Unlike names, the two spellings have no preference: the last such key declared replaces the
  // one before.
  if (forEdges && (meaning == "valeur" || meaning == "value")) {
    keys.value = id;
  } else if (forEdges && !yfiles && domain == "edge") {
    keys.otherEdge.emplace(id, attribute(key, "attr.name").value_or(id));
  }
}

// The element's data for `key`, if it has one.
const xmlNode* dataNode(const xmlNode* element, const std::string& key) {
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    // An empty key means that none was declared, and must match no data, not even one whose key
    // attribute is empty.
    if (named(child, "data") && !key.empty() && attribute(child, "key") == key) return child;
  }
  return nullptr;
}

// The text of the element's data for `key`, if it has one.
std::optional<std::string> dataFor(const xmlNode* element, const std::string& key, bool& bad) {
  const xmlNode* data = dataNode(element, key);
  if (data == nullptr) return std::nullopt;
  std::optional<std::string> text = plainText(data->children);
  // The flag is only ever raised, so a caller can pass the same one through several reads. It
  // tells data that is absent (nullopt, flag untouched) from data that is not plain text (nullopt,
  // flag raised).
  bad = bad || !text;
  return text;
}

// The first y:NodeLabel below `parent` that shows text: its own text
// children, on one line.
std::optional<std::string> yedLabel(const xmlNode* parent) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (named(child, "NodeLabel")) {
      std::string text;
      for (const xmlNode* part = child->children; part != nullptr; part = part->next) {
        if (part->type == XML_TEXT_NODE || part->type == XML_CDATA_SECTION_NODE)
          text += reinterpret_cast<const char*>(part->content);
      }
      const std::string shown = plainLabel(text, LabelKind::Html, {});
      // A label that shows nothing does not end the search: the next sibling is tried, then the
      // rest of the tree in document order.
      if (!shown.empty()) return shown;
    } else if (child->type == XML_ELEMENT_NODE) {
      if (std::optional<std::string> found = yedLabel(child)) return found;
    }
  }
  return std::nullopt;
}

struct Reading {
  ImportModel& model;
  NodeNames names;
  Keys keys = {};
  std::vector<GraphNode> nodes = {};
  // Places stay valid because nodes are only appended during the first walk; settling the names
  // must keep their order.
  std::unordered_map<std::string, std::size_t> ids = {};  // node id -> place in nodes
  NodeCount unlabelled = {};
  std::string ignoredKey = {};  // the first edge key whose data is left aside
  std::uint32_t ignoredLine = 0;
  bool directed = false;
  bool directedSaid = false;
};

void error(Reading& reading, const xmlNode* node, const std::string& text) {
  reading.model.errors.push_back({lineOf(node), text});
}

// The node's label: its data for the name key, else yEd's; nullopt when it
// has none.
std::optional<std::string> labelOf(Reading& reading, const xmlNode* node, bool& bad) {
  std::optional<std::string> name = dataFor(node, reading.keys.name, bad);
  // Empty name data counts as no name, so yEd's labels still get their chance.
  if (name && !name->empty()) return name;
  for (const std::string& key : reading.keys.graphics) {
    if (const xmlNode* data = dataNode(node, key)) {
      if (std::optional<std::string> label = yedLabel(data)) return label;
    }
  }
  return std::nullopt;
}

void takeNode(Reading& reading, const xmlNode* node) {
  bool bad = false;
  const std::optional<std::string> id = attribute(node, "id");
  const std::optional<std::string> label = labelOf(reading, node, bad);
  if (!id || bad) {
    error(reading, node, !id ? "nœud sans id lisible" : "nom de nœud fait d'autre chose que du texte");
    return;
  }
  // The place is taken before the node is appended, and nothing between here and the append can
  // leave, so index and table stay in step.
  if (!reading.ids.try_emplace(*id, reading.nodes.size()).second) {
    error(reading, node, "deux nœuds ont l'id " + quoted(*id));
    return;
  }
  // Counted only after the duplicate check, so that the count can be compared with the size of the
  // table.
  if (!label && reading.names == NodeNames::Label) countNode(reading.unlabelled, quoted(*id));
  reading.nodes.push_back({*id, reading.names == NodeNames::Label ? label.value_or(*id) : *id, lineOf(node)});
}

std::optional<std::string> endName(Reading& reading, const xmlNode* edge, const char* end) {
  const std::optional<std::string> id = attribute(edge, end);
  const auto found = id ? reading.ids.find(*id) : reading.ids.end();
  if (found == reading.ids.end()) {
    error(reading, edge,
          std::string("arête dont le ") + end + " " + quoted(id.value_or("")) + " n'est l'id d'aucun nœud");
    return std::nullopt;
  }
  // The name is read from the table, not from the file, so an edge gets the name as settled after
  // the first walk.
  return reading.nodes[found->second].name;
}

// The first data of an edge key other than the value's, for the note.
void noteIgnoredData(Reading& reading, const xmlNode* edge) {
  if (reading.ignoredLine != 0) return;
  for (const xmlNode* child = edge->children; child != nullptr; child = child->next) {
    if (!named(child, "data")) continue;
    const auto other = reading.keys.otherEdge.find(attribute(child, "key").value_or(""));
    if (other != reading.keys.otherEdge.end()) {
      reading.ignoredKey = other->second;
      reading.ignoredLine = lineOf(child);
      return;
    }
  }
}

void takeEdge(Reading& reading, const xmlNode* edge) {
  // Both ends are looked up before either is tested, so an edge with two unknown ends gives two
  // errors.
  const std::optional<std::string> from = endName(reading, edge, "source");
  const std::optional<std::string> to = endName(reading, edge, "target");
  bool bad = false;
  const std::string text = dataFor(edge, reading.keys.value, bad).value_or("");
  std::int32_t value = 1;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  noteIgnoredData(reading, edge);
  // Absent or empty data leaves the value at 1. Otherwise the whole text must be one 32-bit
  // integer: "-1" passes, while "1.5" stops at the point, " 1" and "+1" do not parse, and a number
  // too large is out of range.
  if (bad || (!text.empty() && (failure != std::errc() || end != text.data() + text.size()))) {
    error(reading, edge, "valeur " + quoted(text) + " : un entier attendu (1, ou négatif)");
  } else if (from && to) {
    const std::optional<std::string> directed = attribute(edge, "directed");
    // The edge's own attribute, when present, overrides the graph's default; the note is given
    // once for the file.
    if (!reading.directedSaid && (directed ? *directed == "true" : reading.directed)) {
      reading.model.notes.push_back(
          {lineOf(edge), "arête orientée : chaque arc est pris comme une arête, sans sens"});
      reading.directedSaid = true;
    }
    addEdge(reading.model, *from, *to, value, lineOf(edge));
  }
}

// Every node and edge below `parent`, nested graphs included; nodes on the
// first pass, edges on the second, since an edge may come before its nodes.
void walk(Reading& reading, const xmlNode* parent, bool edges) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (named(child, "node") && !edges) takeNode(reading, child);
    if (named(child, "edge") && edges) takeEdge(reading, child);
    // Nodes are entered as well as graphs, since GraphML nests a graph inside a node.
    if (named(child, "node") || named(child, "graph")) walk(reading, child, edges);
  }
}

void sayUnlabelled(const Reading& reading) {
  if (reading.unlabelled.count == 0) return;
  // When no node has a label, one general note replaces the list. When the user asked for ids
  // nothing was counted, so nothing is said.
  if (reading.unlabelled.count == reading.nodes.size()) {
    reading.model.notes.push_back({0,
                                   "aucune étiquette de nœud (une clé name, label ou nom, ou le y:NodeLabel "
                                   "de yEd) : les points sont nommés par l'id de leur nœud"});
  } else {
    noteNodes(reading.unlabelled, "sans étiquette, nommés par leur id", reading.model);
  }
}

void readDocument(const xmlNode* root, NodeNames names, ImportModel& model) {
  const xmlNode* graph = root != nullptr && named(root, "graphml") ? firstChild(root, "graph") : nullptr;
  if (graph == nullptr) {
    model.errors.push_back({0, "pas de graphe : l'élément graphml et son élément graph sont attendus"});
    return;
  }
  Reading reading{.model = model, .names = names};
  reading.directed = attribute(graph, "edgedefault") == "directed";
  // All keys are gathered before any node is read, so a preferred key declared late still counts.
  for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
    if (named(child, "key")) takeKey(child, reading.keys);
  }
  walk(reading, graph, false);
  // Names are settled only on a complete table, and edges are read only once names are final.
  if (!model.errors.empty()) return;
  sayUnlabelled(reading);
  settleNames(reading.nodes, model);
  if (!model.errors.empty()) return;
  walk(reading, graph, true);
  if (reading.ignoredLine != 0) {
    model.notes.push_back({reading.ignoredLine, "données d'arête " + quoted(reading.ignoredKey) +
                                                    " ignorées : le programme ne connaît que des arêtes de "
                                                    "valeur 1 ou -1"});
  }
}

}  // namespace

void readGraphml(std::string_view text, const ReadChoices& choices, ImportModel& model) {
  // The document owns the tree that every node pointer leads into, so it must outlive the reading.
  const XmlDocument document = parseXml(text, choices.encoding, "GraphML", model);
  if (document) readDocument(xmlDocGetRootElement(document.get()), choices.names, model);
}

void readGraphml(std::string_view text, ImportModel& model) { readGraphml(text, ReadChoices{}, model); }

}  // namespace chemins::importer
