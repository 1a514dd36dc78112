#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dot_labels.h"
#include "graphviz_child.h"
#include "import_formats.h"
#include "node_names.h"
#include "text_encoding.h"

namespace chemins::importer {

namespace {

// The name iconv knows for one of the charsets Graphviz knows.
std::string iconvName(const std::string& charset) {
  std::string plain;
  for (const char c : charset) {
    if (c != '-' && c != '_') plain.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  if (plain == "latin1" || plain == "l1" || plain == "iso88591" || plain == "isoir100") return "ISO-8859-1";
  if (plain == "big5") return "BIG5";
  return charset;
}

// What the names' notes count.
struct Naming {
  NodeCount rendered;  // label markup made plain text
  NodeCount textless;  // a label that shows no text: the ID
};

LabelKind kindOf(const DotNode& node) {
  if (node.htmlLabel) return LabelKind::Html;
  return node.shape == "record" || node.shape == "Mrecord" ? LabelKind::Record : LabelKind::Plain;
}

std::string labelName(const DotGraph& graph, const DotNode& node, Naming& naming) {
  if (node.label.empty() || node.label == "\\N") return node.id;
  const std::string shown = plainLabel(node.label, kindOf(node), {node.id, graph.name});
  if (shown.empty()) {
    countNode(naming.textless, quoted(node.id));
    return node.id;
  }
  if (shown != node.label) countNode(naming.rendered, quoted(node.id) + " : " + quoted(shown));
  return shown;
}

// The name of each node, in the order of the file; empty after an error.
std::vector<std::string> takeNodes(const DotGraph& graph, NodeNames names, ImportModel& model) {
  std::vector<GraphNode> nodes;
  Naming naming;
  for (const DotNode& node : graph.nodes) {
    nodes.push_back({node.id, names == NodeNames::Id ? node.id : labelName(graph, node, naming), 0});
  }
  noteNodes(naming.rendered,
            "dont l'étiquette est mise en texte simple (\\N, \\n, champs d'enregistrement, HTML)", model);
  noteNodes(naming.textless, "dont l'étiquette ne montre aucun texte, nommés par leur identifiant", model);
  const std::size_t errors = model.errors.size();
  settleNames(nodes, model);
  std::vector<std::string> named;
  for (std::size_t k = 0; k < nodes.size() && model.errors.size() == errors; ++k) {
    named.push_back(std::move(nodes[k].name));
  }
  return named;
}

// The edges in the order of the file, whichever node they leave.
void takeEdges(const DotGraph& graph, const std::vector<std::string>& names, ImportModel& model) {
  if (names.size() != graph.nodes.size()) return;
  for (const DotEdge& edge : graph.edges) {
    std::int32_t value = 1;
    const std::string& text = edge.value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && (error != std::errc() || end != text.data() + text.size())) {
      model.errors.push_back({0, "valeur " + quoted(text) + " : un entier attendu (1, ou négatif)"});
      continue;
    }
    addEdge(model, names[edge.tail], names[edge.head], value, 0);
  }
}

void readUtf8(std::string_view text, NodeNames names, bool settled, ImportModel& model);

// The text's encoding settled: UTF-8 unless its charset says otherwise, in
// which case the converted text is read instead. False when the graph is not
// to be read further (converted and read, or an error).
bool settleEncoding(std::string_view text, const DotGraph& graph, NodeNames names, ImportModel& model) {
  const std::string& charset = graph.charset;
  if (!charset.empty() && !isUtf8Name(charset)) {
    std::string why;
    const std::optional<std::string> converted = toUtf8(text, iconvName(charset), why);
    if (!converted) {
      model.errors.push_back({0, "charset " + quoted(charset) + " : " + why});
    } else {
      readUtf8(*converted, names, true, model);
    }
    return false;
  }
  if (const std::optional<TextPlace> place = firstNotUtf8(text)) {
    model.errors.push_back({place->line, notUtf8Text(text, *place) + ", ou un attribut charset du graphe"});
    return false;
  }
  return true;
}

// The file read, its encoding `settled` already (converted as the user
// said, or from its charset) or to be settled from its charset.
void readUtf8(std::string_view text, NodeNames names, bool settled, ImportModel& model) {
  const DotGraph graph = parseDot(text);
  if (!graph.error.empty() || graph.count == 0) {
    model.errors.push_back({0, graph.error.empty() ? "aucun graphe dans ce fichier" : graph.error});
    return;
  }
  if (!settled && !settleEncoding(text, graph, names, model)) return;
  if (graph.count > 1) {
    model.notes.push_back({0, "le fichier contient " + std::to_string(graph.count) +
                                  " graphes : seul le premier, " + quoted(graph.name) + ", est importé"});
  }
  if (graph.directed) {
    model.notes.push_back({0, "graphe orienté (digraph) : chaque arc est pris comme une arête, sans sens"});
  }
  takeEdges(graph, takeNodes(graph, names, model), model);
}

}  // namespace

void readGraphviz(std::string_view text, const ReadChoices& choices, ImportModel& model) {
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
    model.errors.push_back(
        {static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + zero, '\n') + 1),
         "un octet nul : ce n'est pas un fichier Graphviz"});
    return;
  }
  if (choices.encoding.empty()) {
    readUtf8(text, choices.names, false, model);
    return;
  }
  std::string converted;
  if (asUtf8(text, converted, choices.encoding, model)) readUtf8(text, choices.names, true, model);
}

void readGraphviz(std::string_view text, ImportModel& model) { readGraphviz(text, ReadChoices{}, model); }

}  // namespace chemins::importer
