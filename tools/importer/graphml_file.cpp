#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "import_formats.h"

namespace chemins::importer {

namespace {

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// No file or address named in the document is ever opened.
xmlParserInputPtr refuseEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name));
}

std::uint32_t lineOf(const xmlNode* node) { return static_cast<std::uint32_t>(xmlGetLineNo(node)); }

// The text of a list of children, text and CDATA only: nullopt when it holds
// anything else, an entity reference in particular.
std::optional<std::string> plainText(const xmlNode* child) {
  std::string text;
  for (; child != nullptr; child = child->next) {
    if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) return std::nullopt;
    if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
  }
  return text;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
  const xmlAttr* found = xmlHasProp(node, reinterpret_cast<const xmlChar*>(name));
  return found == nullptr ? std::nullopt : plainText(found->children);
}

// The keys' ids by what they mean: which one holds node names, which one
// edge values.
struct Keys {
  std::string name;
  int nameRank = 99;
  std::string value;
};

void takeKey(const xmlNode* key, Keys& keys) {
  const std::string id = attribute(key, "id").value_or("");
  const std::string meaning = attribute(key, "attr.name").value_or("");
  const std::string domain = attribute(key, "for").value_or("all");
  const int rank = meaning == "name" ? 0 : meaning == "label" ? 1 : meaning == "nom" ? 2 : 99;
  if ((domain == "node" || domain == "all") && rank < keys.nameRank) {
    keys.name = id;
    keys.nameRank = rank;
  }
  if ((domain == "edge" || domain == "all") && (meaning == "valeur" || meaning == "value")) keys.value = id;
}

// The text of the element's data for `key`, if it has one.
std::optional<std::string> dataFor(const xmlNode* element, const std::string& key, bool& bad) {
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (named(child, "data") && !key.empty() && attribute(child, "key") == key) {
      std::optional<std::string> text = plainText(child->children);
      bad = bad || !text;
      return text;
    }
  }
  return std::nullopt;
}

struct Reading {
  ImportModel& model;
  Keys keys;
  std::unordered_map<std::string, std::string> names;  // node id -> name
  bool directed = false;
  bool directedSaid = false;
};

void error(Reading& reading, const xmlNode* node, const std::string& text) {
  reading.model.errors.push_back({lineOf(node), text});
}

void takeNode(Reading& reading, const xmlNode* node) {
  bool bad = false;
  const std::optional<std::string> id = attribute(node, "id");
  const std::optional<std::string> name = dataFor(node, reading.keys.name, bad);
  if (!id || bad) {
    error(reading, node, !id ? "nœud sans id lisible" : "nom de nœud fait d'autre chose que du texte");
    return;
  }
  const std::string& chosen = name ? *name : *id;
  if (!reading.names.try_emplace(*id, chosen).second) {
    error(reading, node, "deux nœuds ont l'id " + quoted(*id));
  } else if (reading.model.index.contains(chosen)) {
    error(reading, node, "deux nœuds s'appellent " + quoted(chosen) + " : ils seraient un seul point");
  } else {
    pointNamed(reading.model, chosen, lineOf(node));
  }
}

std::optional<std::string> endName(Reading& reading, const xmlNode* edge, const char* end) {
  const std::optional<std::string> id = attribute(edge, end);
  const auto found = id ? reading.names.find(*id) : reading.names.end();
  if (found == reading.names.end()) {
    error(reading, edge,
          std::string("arête dont le ") + end + " " + quoted(id.value_or("")) + " n'est l'id d'aucun nœud");
    return std::nullopt;
  }
  return found->second;
}

void takeEdge(Reading& reading, const xmlNode* edge) {
  const std::optional<std::string> from = endName(reading, edge, "source");
  const std::optional<std::string> to = endName(reading, edge, "target");
  bool bad = false;
  const std::string text = dataFor(edge, reading.keys.value, bad).value_or("");
  std::int32_t value = 1;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (bad || (!text.empty() && (failure != std::errc() || end != text.data() + text.size()))) {
    error(reading, edge, "valeur " + quoted(text) + " : un entier attendu (1, ou négatif)");
  } else if (from && to) {
    const std::optional<std::string> directed = attribute(edge, "directed");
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
    if (named(child, "node") || named(child, "graph")) walk(reading, child, edges);
  }
}

const xmlNode* firstChild(const xmlNode* parent, const char* name) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (named(child, name)) return child;
  }
  return nullptr;
}

void readDocument(const xmlNode* root, ImportModel& model) {
  const xmlNode* graph = root != nullptr && named(root, "graphml") ? firstChild(root, "graph") : nullptr;
  if (graph == nullptr) {
    model.errors.push_back({0, "pas de graphe : l'élément graphml et son élément graph sont attendus"});
    return;
  }
  Reading reading{model, {}, {}, attribute(graph, "edgedefault") == "directed", false};
  for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
    if (named(child, "key")) takeKey(child, reading.keys);
  }
  walk(reading, graph, false);
  walk(reading, graph, true);
}

}  // namespace

void readGraphml(std::string_view text, ImportModel& model) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    model.errors.push_back({0, "fichier GraphML de plus de 2 Gio"});
    return;
  }
  xmlSetExternalEntityLoader(refuseEntity);
  const std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
  if (!context) throw std::bad_alloc();
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  const std::unique_ptr<xmlDoc, DocumentFree> document(xmlCtxtReadMemory(
      context.get(), text.data(), static_cast<int>(text.size()), "graphml", nullptr, options));
  if (!document) {
    const xmlError* failure = xmlCtxtGetLastError(context.get());
    std::string why = failure != nullptr && failure->message != nullptr ? failure->message : "illisible";
    while (!why.empty() && why.back() == '\n') why.pop_back();
    model.errors.push_back(
        {failure != nullptr ? static_cast<std::uint32_t>(failure->line) : 0, "XML illisible : " + why});
    return;
  }
  readDocument(xmlDocGetRootElement(document.get()), model);
}

}  // namespace chemins::importer
