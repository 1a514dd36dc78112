#include <graphviz/cgraph.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dot_labels.h"
#include "import_formats.h"
#include "node_names.h"
#include "text_encoding.h"

namespace chemins::importer {

namespace {

struct GraphClose {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};
using Graph = std::unique_ptr<Agraph_t, GraphClose>;

// Graphviz takes attribute names as modifiable strings.
std::string attribute(void* object, const char* name) {
  std::string key(name);
  const char* value = agget(object, key.data());
  return value == nullptr ? std::string() : std::string(value);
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

// The text Graphviz reads, handed over as its reader asks for it.
struct MemoryText {
  std::string_view text;
  std::size_t at = 0;
};

int readSome(void* channel, char* buffer, int size) {
  MemoryText& input = *static_cast<MemoryText*>(channel);
  const std::size_t count = std::min(input.text.size() - input.at, static_cast<std::size_t>(size));
  std::copy_n(input.text.data() + input.at, count, buffer);
  input.at += count;
  return static_cast<int>(count);
}

// The first graph of the file and how many it holds. Every graph is read,
// to the end of the text: Graphviz's reader keeps what it read ahead for
// the next call, which must not find the rest of this file.
struct Parsed {
  Graph first;
  std::uint32_t count = 0;
  std::string error;
};

Parsed parseAll(std::string_view text, Agdisc_t& discipline) {
  agseterr(AGMAX);
  agreseterrors();
  MemoryText input{text};
  Parsed parsed;
  for (;;) {
    Graph graph(agread(&input, &discipline));
    if (agerrors() > 0) {
      parsed.error = parseError();
      parsed.first.reset();
      return parsed;
    }
    if (!graph) return parsed;
    ++parsed.count;
    if (!parsed.first) parsed.first = std::move(graph);
  }
}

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

LabelKind kindOf(Agnode_t* node, char* label) {
  if (aghtmlstr(label)) return LabelKind::Html;
  const std::string shape = attribute(node, "shape");
  return shape == "record" || shape == "Mrecord" ? LabelKind::Record : LabelKind::Plain;
}

std::string labelName(Agraph_t* graph, Agnode_t* node, const std::string& id, Naming& naming) {
  std::string key("label");
  char* label = agget(node, key.data());
  if (label == nullptr || *label == '\0' || std::string_view(label) == "\\N") return id;
  const std::string shown = plainLabel(label, kindOf(node, label), {id, agnameof(graph)});
  if (shown.empty()) {
    countNode(naming.textless, quoted(id));
    return id;
  }
  if (shown != label) countNode(naming.rendered, quoted(id) + " : " + quoted(shown));
  return shown;
}

using NodeNaming = std::unordered_map<const Agnode_t*, std::string>;

// The nodes made points in the order of the file, and the name of each;
// empty after an error.
NodeNaming takeNodes(Agraph_t* graph, NodeNames names, ImportModel& model) {
  std::vector<Agnode_t*> found;
  std::vector<GraphNode> nodes;
  Naming naming;
  for (Agnode_t* node = agfstnode(graph); node != nullptr; node = agnxtnode(graph, node)) {
    const std::string id = agnameof(node);
    found.push_back(node);
    nodes.push_back({id, names == NodeNames::Id ? id : labelName(graph, node, id, naming), 0});
  }
  noteNodes(naming.rendered,
            "dont l'étiquette est mise en texte simple (\\N, \\n, champs d'enregistrement, HTML)", model);
  noteNodes(naming.textless, "dont l'étiquette ne montre aucun texte, nommés par leur identifiant", model);
  const std::size_t errors = model.errors.size();
  settleNames(nodes, model);
  NodeNaming named;
  for (std::size_t k = 0; k < found.size() && model.errors.size() == errors; ++k) {
    named.emplace(found[k], std::move(nodes[k].name));
  }
  return named;
}

// The edges in the order of the file, whichever node they leave.
void takeEdges(Agraph_t* graph, const NodeNaming& names, ImportModel& model) {
  if (names.empty()) return;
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
    addEdge(model, names.at(agtail(edge)), names.at(aghead(edge)), value, 0);
  }
}

void readUtf8(std::string_view text, NodeNames names, bool settled, ImportModel& model);

// The text's encoding settled: UTF-8 unless its charset says otherwise, in
// which case the converted text is read instead. False when the graph is not
// to be read further (converted and read, or an error).
bool settleEncoding(std::string_view text, Agraph_t* graph, NodeNames names, ImportModel& model) {
  const std::string charset = attribute(graph, "charset");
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
  Agiodisc_t input{readSome, AgIoDisc.putstr, AgIoDisc.flush};
  Agdisc_t discipline{&AgMemDisc, &AgIdDisc, &input};
  const Parsed parsed = parseAll(text, discipline);
  if (!parsed.first) {
    model.errors.push_back({0, parsed.error.empty() ? "aucun graphe dans ce fichier" : parsed.error});
    return;
  }
  if (!settled && !settleEncoding(text, parsed.first.get(), names, model)) return;
  Agraph_t* graph = parsed.first.get();
  if (parsed.count > 1) {
    model.notes.push_back({0, "le fichier contient " + std::to_string(parsed.count) +
                                  " graphes : seul le premier, " + quoted(agnameof(graph)) +
                                  ", est importé"});
  }
  if (agisdirected(graph)) {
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
