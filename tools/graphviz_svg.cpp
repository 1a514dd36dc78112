#include "graphviz_svg.h"

#include <dlfcn.h>
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace chemins::dessiner {

namespace {

struct LibraryClose {
  void operator()(void* library) const { dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryClose>;

// Graphviz's SVG renderer and dot layout, and nothing else: no configuration
// file is read and no other plugin is loaded, so neither pango nor fontconfig
// ever runs, and label widths come from Graphviz's own font metrics. Debian
// ships the plugins only as libraries to open at run time, in Graphviz's
// plugin folder; each is opened by its full path and handed to the context as
// if linked in.
struct Plugins {
  Library core;
  Library dot;
  lt_symlist_t symbols[3] = {};
};

bool openPlugin(Library& library, lt_symlist_t& symbol, const char* path, const char* name) {
  library.reset(dlopen(path, RTLD_NOW | RTLD_LOCAL));
  symbol = {name, library ? dlsym(library.get(), name) : nullptr};
  return symbol.address != nullptr;
}

bool openPlugins(Plugins& plugins) {
  return openPlugin(plugins.core, plugins.symbols[0], CHEMINS_GVPLUGIN_CORE, "gvplugin_core_LTX_library") &&
         openPlugin(plugins.dot, plugins.symbols[1], CHEMINS_GVPLUGIN_DOT, "gvplugin_dot_layout_LTX_library");
}

struct ContextFree {
  void operator()(GVC_t* context) const { gvFreeContext(context); }
};
struct GraphClose {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};
// Releases the layout of a graph whose lifetime is owned elsewhere.
struct LayoutFree {
  GVC_t* context;
  void operator()(Agraph_t* graph) const { gvFreeLayout(context, graph); }
};
struct RenderFree {
  void operator()(char* data) const { gvFreeRenderData(data); }
};

// cgraph takes plain char pointers but copies what it keeps and writes none.
char* text(const std::string& value) { return const_cast<char*>(value.c_str()); }

void set(void* object, const std::string& attribute, const std::string& value) {
  agsafeset(object, text(attribute), text(value), text(""));
}

// A label is an escString to Graphviz: a backslash starts an escape, so a
// name's own backslashes are doubled; a line feed becomes a centred line
// break. Graphviz also turns entities such as "&#1;" into the characters they
// stand for, which could put a control character into the XML: an ampersand
// goes in as "&amp;", which comes out as the ampersand itself.
std::string escaped(std::string_view label) {
  std::string result;
  for (const char c : label) {
    if (c == '\\') {
      result += "\\\\";
    } else if (c == '&') {
      result += "&amp;";
    } else if (c == '\n') {
      result += "\\n";
    } else {
      result.push_back(c);
    }
  }
  return result;
}

// Built by appending: g++ 12 warns falsely about a short literal put before a
// temporary string.
std::string nodeName(std::int32_t point) { return std::string("p").append(std::to_string(point + 1)); }

void setDefaults(Agraph_t* graph, const Drawing& drawing) {
  const std::string font = "Helvetica,Arial,sans-serif";
  set(graph, "rankdir", "LR");
  set(graph, "label", escaped(drawing.title));
  set(graph, "labelloc", "t");
  set(graph, "fontname", font);
  set(graph, "nodesep", "0.3");
  agattr(graph, AGNODE, text("fontname"), text(font));
  agattr(graph, AGNODE, text("style"), text("filled"));
  agattr(graph, AGNODE, text("fillcolor"), text("white"));
  agattr(graph, AGEDGE, text("fontname"), text(font));
  agattr(graph, AGEDGE, text("constraint"), text("false"));
}

// Point 1 and the last point are filled and doubly outlined; points the
// search never showed marked are dashed and grey.
void styleNode(Agnode_t* node, const DrawnPoint& point) {
  set(node, "id", "point" + std::to_string(point.point + 1));
  set(node, "label", escaped(point.label));
  switch (point.role) {
    case Role::Start:
    case Role::StartAndGoal:
      set(node, "class", point.role == Role::Start ? "depart" : "depart arrivee");
      set(node, "fillcolor", "#9ecae1");
      set(node, "peripheries", "2");
      break;
    case Role::Goal:
      set(node, "class", "arrivee");
      set(node, "fillcolor", "#fdae6b");
      set(node, "peripheries", "2");
      break;
    case Role::Marked:
      set(node, "class", "marque");
      break;
    case Role::Unmarked:
      set(node, "class", "non-marque");
      set(node, "style", "dashed");
      set(node, "color", "gray60");
      set(node, "fontcolor", "gray45");
      break;
  }
}

struct Placed {
  Agnode_t* node;
  std::int64_t rank;
};
using Nodes = std::map<std::int32_t, Placed>;

// One subgraph of the same rank per rank, and an invisible chain through one
// point of each, as long as the ranks are apart: with every visible edge kept
// out of the ranking, the chain alone decides the columns.
void rankPoints(Agraph_t* graph, const Drawing& drawing, const Nodes& nodes) {
  std::map<std::int64_t, std::vector<std::int32_t>> ranks;
  for (const DrawnPoint& point : drawing.points) {
    ranks[point.rank].push_back(point.point);
  }
  Agnode_t* previous = nullptr;
  std::int64_t previousRank = 0;
  for (const auto& [rank, points] : ranks) {
    Agraph_t* column = agsubg(graph, text("rang" + std::to_string(rank)), 1);
    set(column, "rank", "same");
    for (const std::int32_t point : points) {
      agsubnode(column, nodes.at(point).node, 1);
    }
    Agnode_t* first = nodes.at(points.front()).node;
    if (previous != nullptr) {
      Agedge_t* link = agedge(graph, previous, first, nullptr, 1);
      set(link, "style", "invis");
      set(link, "constraint", "true");
      set(link, "minlen", std::to_string(rank - previousRank));
    }
    previous = first;
    previousRank = rank;
  }
}

// One colour per layer, eight in turn from a palette readable on white. The
// layer number is a label that dot places as a node of its own, between the
// columns, or an external label placed once the layout is done: for an edge
// within one column, since dot 2.43 frees the label nodes of those twice, and
// for every edge of a large drawing, whose layout that makes several times
// faster.
void addSelected(Agraph_t* graph, const Drawing& drawing, const Nodes& nodes) {
  for (const DrawnEdge& edge : drawing.selected) {
    const Placed& source = nodes.at(edge.source);
    const Placed& destination = nodes.at(edge.destination);
    Agedge_t* arrow = agedge(graph, source.node, destination.node, nullptr, 1);
    const std::string layer = std::to_string(edge.layer);
    const std::string colour = "/dark28/" + std::to_string((edge.layer - 1) % 8 + 1);
    const bool external = drawing.selectedOnly || source.rank == destination.rank;
    set(arrow, "class", "choisie couche" + layer);
    set(arrow, external ? "xlabel" : "label", layer);
    set(arrow, "color", colour);
    set(arrow, "fontcolor", colour);
    set(arrow, "penwidth", "1.6");
  }
}

// Entries other than 1 are never reported as edges; they are dashed.
void addFaint(Agraph_t* graph, const Drawing& drawing, const Nodes& nodes) {
  for (const DrawnEdge& edge : drawing.faint) {
    Agedge_t* road = agedge(graph, nodes.at(edge.source).node, nodes.at(edge.destination).node, nullptr, 1);
    set(road, "class", "route");
    set(road, "dir", "none");
    set(road, "color", "gray78");
    if (edge.value != 1) {
      set(road, "style", "dashed");
    }
  }
}

void buildGraph(Agraph_t* graph, const Drawing& drawing) {
  setDefaults(graph, drawing);
  Nodes nodes;
  for (const DrawnPoint& point : drawing.points) {
    Agnode_t* node = agnode(graph, text(nodeName(point.point)), 1);
    styleNode(node, point);
    nodes[point.point] = {node, point.rank};
  }
  rankPoints(graph, drawing, nodes);
  addFaint(graph, drawing, nodes);
  addSelected(graph, drawing, nodes);
}

}  // namespace

std::optional<std::string> renderSvg(const Drawing& drawing) {
  Plugins plugins;
  if (!openPlugins(plugins)) {
    return std::nullopt;
  }
  // Declared after the plugins: the context is freed before they are closed.
  const std::unique_ptr<GVC_t, ContextFree> context(gvContextPlugins(plugins.symbols, 0));
  const std::unique_ptr<Agraph_t, GraphClose> graph(agopen(text("chemins"), Agdirected, nullptr));
  if (!context || !graph) {
    return std::nullopt;
  }
  buildGraph(graph.get(), drawing);
  // Freeing a layout that failed half-way, or never began, is safe.
  const std::unique_ptr<Agraph_t, LayoutFree> layout(graph.get(), LayoutFree{context.get()});
  if (gvLayout(context.get(), graph.get(), "dot") != 0) {
    return std::nullopt;
  }
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(context.get(), graph.get(), "svg", &data, &length);
  const std::unique_ptr<char, RenderFree> svg(data);
  if (rendered != 0 || data == nullptr) {
    return std::nullopt;
  }
  return std::string(data, length);
}

}  // namespace chemins::dessiner
