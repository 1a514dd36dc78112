// GML and Pajek, read by igraph's own readers from memory (a stream over the
// text: neither format can name another file, and no reader opens one).
//
// igraph reports through handlers and an attribute table that are the
// process's, not the call's: each read sets them (errors returned as codes,
// warnings dropped, attributes kept as C values), the same every time.
#include <igraph.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dot_labels.h"
#include "import_formats.h"
#include "node_names.h"

namespace chemins::importer {

namespace {

struct GraphFree {
  void operator()(igraph_t* graph) const {
    igraph_destroy(graph);
    delete graph;
  }
};
using Graph = std::unique_ptr<igraph_t, GraphFree>;

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using Reader = igraph_error_t (*)(igraph_t*, std::FILE*);

// The graph of `text`; null, with an error, when igraph cannot read it.
Graph readWith(Reader read, std::string_view text, const char* format, ImportModel& model) {
  igraph_set_attribute_table(&igraph_cattribute_table);
  igraph_set_error_handler(igraph_error_handler_ignore);
  igraph_set_warning_handler(igraph_warning_handler_ignore);
  const std::string copy(text.empty() ? std::string_view(" ") : text);
  const std::unique_ptr<std::FILE, FileClose> stream(
      fmemopen(const_cast<char*>(copy.data()), copy.size(), "r"));
  if (!stream) throw std::bad_alloc();
  auto graph = std::make_unique<igraph_t>();
  const igraph_error_t status = read(graph.get(), stream.get());
  if (status == IGRAPH_ENOMEM) throw std::bad_alloc();
  if (status != IGRAPH_SUCCESS) {
    model.errors.push_back(
        {0, std::string("igraph ne peut lire ce fichier ") + format + " : " + igraph_strerror(status)});
    return nullptr;
  }
  return Graph(graph.release());
}

// The names and types of the graph's vertex or edge attributes.
struct Attributes {
  std::vector<std::string> names;
  std::vector<igraph_attribute_type_t> types;
};

Attributes attributesOf(const igraph_t* graph, bool edges) {
  igraph_strvector_t names;
  if (igraph_strvector_init(&names, 0) != IGRAPH_SUCCESS) throw std::bad_alloc();
  igraph_vector_int_t types;
  if (igraph_vector_int_init(&types, 0) != IGRAPH_SUCCESS) {
    igraph_strvector_destroy(&names);
    throw std::bad_alloc();
  }
  const igraph_error_t status =
      edges ? igraph_cattribute_list(graph, nullptr, nullptr, nullptr, nullptr, &names, &types)
            : igraph_cattribute_list(graph, nullptr, nullptr, &names, &types, nullptr, nullptr);
  Attributes found;
  for (igraph_integer_t k = 0; status == IGRAPH_SUCCESS && k < igraph_strvector_size(&names); ++k) {
    found.names.emplace_back(igraph_strvector_get(&names, k));
    found.types.push_back(static_cast<igraph_attribute_type_t>(VECTOR(types)[k]));
  }
  igraph_vector_int_destroy(&types);
  igraph_strvector_destroy(&names);
  if (status == IGRAPH_ENOMEM) throw std::bad_alloc();
  return found;
}

// A vertex's value of a named attribute as text; empty when it has none.
std::string vertexText(const igraph_t* graph, const Attributes& attributes, const char* name,
                       igraph_integer_t vertex) {
  for (std::size_t k = 0; k < attributes.names.size(); ++k) {
    if (attributes.names[k] != name) continue;
    if (attributes.types[k] == IGRAPH_ATTRIBUTE_STRING) return VAS(graph, name, vertex);
    if (attributes.types[k] != IGRAPH_ATTRIBUTE_NUMERIC) return {};
    const double value = VAN(graph, name, vertex);
    if (std::isnan(value)) return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15)
      return std::to_string(static_cast<long long>(value));
    return std::to_string(value);
  }
  return {};
}

// The names of the edge attributes, quoted, for the note.
std::string edgeAttributes(const igraph_t* graph) {
  std::string listed;
  for (const std::string& name : attributesOf(graph, true).names)
    listed += (listed.empty() ? "" : ", ") + quoted(name);
  return listed;
}

// The graph's vertices, each named by the first of `keys` it has, else by
// its ID (`idKey`'s value, or its number from `firstNumber`).
std::vector<GraphNode> nodesOf(const igraph_t* graph, const std::vector<const char*>& keys, const char* idKey,
                               igraph_integer_t firstNumber, NodeNames names, ImportModel& model) {
  std::vector<GraphNode> nodes;
  NodeCount unlabelled;
  const Attributes attributes = attributesOf(graph, false);
  for (igraph_integer_t vertex = 0; vertex < igraph_vcount(graph); ++vertex) {
    std::string id = idKey != nullptr ? vertexText(graph, attributes, idKey, vertex) : std::string();
    if (id.empty()) id = std::to_string(vertex + firstNumber);
    std::string label;
    for (const char* key : keys) {
      if (label.empty()) label = withEntities(vertexText(graph, attributes, key, vertex));
    }
    if (label.empty() && names == NodeNames::Label) countNode(unlabelled, quoted(id));
    nodes.push_back({id, names == NodeNames::Label && !label.empty() ? label : id, 0});
  }
  noteNodes(unlabelled, "sans étiquette, nommés par leur identifiant", model);
  return nodes;
}

// The graph's vertices and edges into the model.
void takeGraph(const igraph_t* graph, std::vector<GraphNode> nodes, ImportModel& model) {
  settleNames(nodes, model);
  if (!model.errors.empty()) return;
  if (igraph_is_directed(graph)) {
    model.notes.push_back({0, "graphe orienté : chaque arc est pris comme une arête, sans sens"});
  }
  const std::string ignored = edgeAttributes(graph);
  if (!ignored.empty() && igraph_ecount(graph) > 0) {
    model.notes.push_back({0, "attributs d'arête ignorés (" + ignored +
                                  ") : le programme ne connaît que des arêtes de valeur 1 ou -1"});
  }
  for (igraph_integer_t edge = 0; edge < igraph_ecount(graph); ++edge) {
    const auto from = static_cast<std::size_t>(IGRAPH_FROM(graph, edge));
    const auto to = static_cast<std::size_t>(IGRAPH_TO(graph, edge));
    addEdge(model, nodes[from].name, nodes[to].name, 1, 0);
  }
}

igraph_error_t readGmlStream(igraph_t* graph, std::FILE* stream) {
  return igraph_read_graph_gml(graph, stream);
}

igraph_error_t readPajekStream(igraph_t* graph, std::FILE* stream) {
  return igraph_read_graph_pajek(graph, stream);
}

}  // namespace

void readGml(std::string_view text, const ReadChoices& choices, ImportModel& model) {
  if (const Graph graph = readWith(readGmlStream, text, "GML", model)) {
    takeGraph(graph.get(), nodesOf(graph.get(), {"label", "name"}, "id", 0, choices.names, model), model);
  }
}

void readPajek(std::string_view text, const ReadChoices& choices, ImportModel& model) {
  if (const Graph graph = readWith(readPajekStream, text, "Pajek", model)) {
    takeGraph(graph.get(), nodesOf(graph.get(), {"id"}, nullptr, 1, choices.names, model), model);
  }
}

}  // namespace chemins::importer
