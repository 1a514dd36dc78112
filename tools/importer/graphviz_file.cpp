#include <graphviz/cgraph.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "import_formats.h"

namespace chemins::importer {

namespace {

struct GraphClose {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};

// Graphviz takes attribute names as modifiable strings.
std::string attribute(void* object, const char* name) {
  std::string key(name);
  const char* value = agget(object, key.data());
  return value == nullptr ? std::string() : std::string(value);
}

std::string nodeName(Agnode_t* node) {
  const std::string label = attribute(node, "label");
  return label.empty() || label == "\\N" ? std::string(agnameof(node)) : label;
}

// The last error Graphviz met, its own words, on one line. The text is the
// caller's to free.
std::string parseError() {
  char* message = aglasterr();
  std::string text = message == nullptr ? std::string("fichier Graphviz illisible") : std::string(message);
  std::free(message);
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return "Graphviz ne peut lire ce fichier : " + text;
}

void takeNodes(Agraph_t* graph, ImportModel& model) {
  for (Agnode_t* node = agfstnode(graph); node != nullptr; node = agnxtnode(graph, node)) {
    const std::string name = nodeName(node);
    if (model.index.contains(name)) {
      model.errors.push_back({0, "deux nœuds s'appellent " + quoted(name) + " : ils seraient un seul point"});
    }
    pointNamed(model, name, 0);
  }
}

// The edges in the order of the file, whichever node they leave.
void takeEdges(Agraph_t* graph, ImportModel& model) {
  std::vector<Agedge_t*> edges;
  for (Agnode_t* node = agfstnode(graph); node != nullptr; node = agnxtnode(graph, node)) {
    for (Agedge_t* edge = agfstout(graph, node); edge != nullptr; edge = agnxtout(graph, edge)) {
      edges.push_back(edge);
    }
  }
  std::sort(edges.begin(), edges.end(), [](Agedge_t* a, Agedge_t* b) { return AGSEQ(a) < AGSEQ(b); });
  for (Agedge_t* edge : edges) {
    const std::string text = attribute(edge, "valeur");
    std::int32_t value = 1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && (error != std::errc() || end != text.data() + text.size())) {
      model.errors.push_back({0, "valeur " + quoted(text) + " : un entier attendu (1, ou négatif)"});
      continue;
    }
    addEdge(model, nodeName(agtail(edge)), nodeName(aghead(edge)), value, 0);
  }
}

}  // namespace

void readGraphviz(std::string_view text, ImportModel& model) {
  agseterr(AGMAX);
  agreseterrors();
  const std::unique_ptr<Agraph_t, GraphClose> graph(agmemread(std::string(text).c_str()));
  if (!graph || agerrors() > 0) {
    model.errors.push_back({0, parseError()});
    return;
  }
  if (agisdirected(graph.get())) {
    model.notes.push_back({0, "graphe orienté (digraph) : chaque arc est pris comme une arête, sans sens"});
  }
  takeNodes(graph.get(), model);
  takeEdges(graph.get(), model);
}

}  // namespace chemins::importer
