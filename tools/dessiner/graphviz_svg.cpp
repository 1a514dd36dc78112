#include "graphviz_svg.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "drawing_output.h"
#include "svg_edges.h"
#include "system_reason.h"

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
  set(graph, "ranksep", "0.7");
  agattr(graph, AGNODE, text("fontname"), text(font));
  agattr(graph, AGNODE, text("shape"), text("box"));
  agattr(graph, AGNODE, text("style"), text("rounded,filled"));
  agattr(graph, AGNODE, text("fillcolor"), text("white"));
  agattr(graph, AGEDGE, text("fontname"), text(font));
  agattr(graph, AGEDGE, text("constraint"), text("false"));
}

// Point 1 and the last point are filled and doubly outlined; points the
// search never showed marked are dashed and grey.
// The class "rang<R>" gives the point's rank to the HTML page's script.
void styleNode(Agnode_t* node, const DrawnPoint& point) {
  set(node, "id", "point" + std::to_string(point.point + 1));
  set(node, "label", escaped(point.label));
  const std::string rank = " rang" + std::to_string(point.rank);
  switch (point.role) {
    case Role::Start:
    case Role::StartAndGoal:
      set(node, "class", (point.role == Role::Start ? "depart" : "depart arrivee") + rank);
      set(node, "fillcolor", "#9ecae1");
      set(node, "peripheries", "2");
      break;
    case Role::Goal:
      set(node, "class", "arrivee" + rank);
      set(node, "fillcolor", "#fdae6b");
      set(node, "peripheries", "2");
      break;
    case Role::Marked:
      set(node, "class", "marque" + rank);
      break;
    case Role::Unmarked:
      set(node, "class", "non-marque" + rank);
      set(node, "style", "rounded,dashed,filled");
      set(node, "color", "gray60");
      set(node, "fontcolor", "gray45");
      break;
  }
}

using Nodes = std::map<std::int32_t, Agnode_t*>;

// The index of a cell's column in reading order, over every band.
std::size_t readingColumn(const GridShape& shape, const Cell& cell) {
  return static_cast<std::size_t>(cell.band) * static_cast<std::size_t>(shape.columns) +
         static_cast<std::size_t>(cell.column);
}

// Points beyond the last layer are those no path joins to a point the search
// reached.
std::string layerWords(const Drawing& drawing, std::int64_t rank) {
  return rank <= drawing.layers ? "couche " + std::to_string(rank) : "hors des couches";
}

// The heading over each column, in reading order: "couche K" over the first
// column of layer K, "couche K, suite" over the first column of a band that
// layer K goes on into, nothing elsewhere; so that every band says which
// layer it starts with.
std::vector<std::string> columnHeadings(const Drawing& drawing) {
  const GridShape& shape = drawing.shape;
  std::vector<std::string> headings(static_cast<std::size_t>(shape.bands) *
                                    static_cast<std::size_t>(shape.columns));
  std::vector<std::int64_t> layerAt(headings.size(), -1);
  std::size_t used = 0;
  for (std::size_t k = 0; k < drawing.points.size(); ++k) {
    const std::size_t column = readingColumn(shape, drawing.points[k].cell);
    used = std::max(used, column + 1);
    if (k == 0 || drawing.points[k].rank != drawing.points[k - 1].rank) {
      headings[column] = layerWords(drawing, drawing.points[k].rank);
      layerAt[column] = drawing.points[k].rank;
    }
  }
  std::int64_t layer = -1;
  for (std::size_t column = 0; column < used; ++column) {
    const bool starts = layerAt[column] >= 0;
    layer = starts ? layerAt[column] : layer;
    if (!starts && layer >= 0 && column % static_cast<std::size_t>(shape.columns) == 0) {
      headings[column] = layerWords(drawing, layer) + ", suite";
    }
  }
  return headings;
}

// A heading is plain text, as tall as every other heading so that the rows
// of cells below it stay lined up; the class "entete" keeps it out of the
// page's marking of points.
Agnode_t* headingNode(Agraph_t* graph, std::size_t k, const std::string& words) {
  Agnode_t* node = agnode(graph, text("entete" + std::to_string(k)), 1);
  set(node, "shape", "none");
  set(node, "style", words.empty() ? "invis" : "");
  set(node, "label", words);
  set(node, "class", "entete");
  set(node, "id", "entete" + std::to_string(k));
  set(node, "fontsize", "12");
  set(node, "fontcolor", "#555555");
  set(node, "width", "0.1");
  set(node, "height", "0.3");
  return node;
}

// One subgraph of the same rank per column, whose cells are chained top to
// bottom, band after band; a chain along the first row sets the columns
// apart. Every column has as many cells, each row of one height, so the rows
// line up without any edge between columns but the first row's.
void chainColumns(Agraph_t* graph, const GridShape& shape, const std::vector<Agnode_t*>& cells) {
  const auto link = [graph](Agnode_t* from, Agnode_t* to) {
    Agedge_t* edge = agedge(graph, from, to, nullptr, 1);
    set(edge, "style", "invis");
    set(edge, "constraint", "true");
  };
  const auto columns = static_cast<std::size_t>(shape.columns);
  for (std::size_t column = 0; column < columns; ++column) {
    Agraph_t* same = agsubg(graph, text("colonne" + std::to_string(column)), 1);
    set(same, "rank", "same");
    for (std::size_t k = column; k < cells.size(); k += columns) {
      agsubnode(same, cells[k], 1);
      if (k + columns < cells.size()) {
        link(cells[k], cells[k + columns]);
      }
    }
    if (column + 1 < columns) {
      link(cells[column], cells[column + 1]);
    }
  }
}

// The grid of cells: a row of headings atop each band, then a point's node
// in its cell, an invisible one of the same size in each empty cell; dot sees
// no other node and no other edge.
void placeGrid(Agraph_t* graph, const Drawing& drawing, const Nodes& nodes) {
  const GridShape& shape = drawing.shape;
  const auto rows = static_cast<std::size_t>(shape.rows) + 1;
  const auto at = [&shape, rows](std::int32_t band, std::size_t row, std::int32_t column) {
    return (static_cast<std::size_t>(band) * rows + row) * static_cast<std::size_t>(shape.columns) +
           static_cast<std::size_t>(column);
  };
  std::vector<Agnode_t*> cells(at(shape.bands, 0, 0), nullptr);
  const std::vector<std::string> headings = columnHeadings(drawing);
  for (std::size_t k = 0; k < headings.size(); ++k) {
    const auto band = static_cast<std::int32_t>(k / static_cast<std::size_t>(shape.columns));
    const auto column = static_cast<std::int32_t>(k % static_cast<std::size_t>(shape.columns));
    cells[at(band, 0, column)] = headingNode(graph, k, headings[k]);
  }
  for (const DrawnPoint& point : drawing.points) {
    cells[at(point.cell.band, static_cast<std::size_t>(point.cell.row) + 1, point.cell.column)] =
        nodes.at(point.point);
  }
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (cells[k] == nullptr) {
      cells[k] = agnode(graph, text("vide" + std::to_string(k)), 1);
      set(cells[k], "style", "invis");
      set(cells[k], "label", "");
    }
  }
  chainColumns(graph, shape, cells);
}

void buildGraph(Agraph_t* graph, const Drawing& drawing) {
  setDefaults(graph, drawing);
  Nodes nodes;
  for (const DrawnPoint& point : drawing.points) {
    Agnode_t* node = agnode(graph, text(nodeName(point.point)), 1);
    styleNode(node, point);
    nodes[point.point] = node;
  }
  placeGrid(graph, drawing, nodes);
}

// Where dot put each point's box, in the SVG's coordinates.
std::vector<Box> boxesOf(Agraph_t* graph, const Drawing& drawing) {
  std::vector<Box> boxes;
  for (const DrawnPoint& point : drawing.points) {
    Agnode_t* node = agnode(graph, text(nodeName(point.point)), 0);
    boxes.resize(std::max(boxes.size(), static_cast<std::size_t>(point.point) + 1));
    boxes[static_cast<std::size_t>(point.point)] = {ND_coord(node).x, -ND_coord(node).y, ND_width(node) * 36,
                                                    ND_height(node) * 36};
  }
  return boxes;
}

// Where dot put the headings that have words.
std::vector<Box> headingBoxes(Agraph_t* graph, const Drawing& drawing) {
  std::vector<Box> boxes;
  const std::vector<std::string> headings = columnHeadings(drawing);
  for (std::size_t k = 0; k < headings.size(); ++k) {
    Agnode_t* node = headings[k].empty() ? nullptr : agnode(graph, text("entete" + std::to_string(k)), 0);
    if (node != nullptr) {
      boxes.push_back({ND_coord(node).x, -ND_coord(node).y, ND_width(node) * 36, ND_height(node) * 36});
    }
  }
  return boxes;
}

// The edges go in before the first point's group, so that the points are
// drawn over them.
std::string withEdges(std::string_view svg, const std::string& edges) {
  const std::size_t graphGroup = svg.find("<g id=\"graph0\"");
  const std::size_t firstPoint = svg.find("\n<!-- ", graphGroup == std::string_view::npos ? 0 : graphGroup);
  const std::size_t at = firstPoint == std::string_view::npos ? svg.rfind("</g>") : firstPoint + 1;
  return std::string(svg.substr(0, at)) + edges + std::string(svg.substr(at));
}

std::optional<std::string> renderHere(const Drawing& drawing) {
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
  const std::string edges =
      svgEdges(drawing, boxesOf(graph.get(), drawing), headingBoxes(graph.get(), drawing));
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(context.get(), graph.get(), "svg", &data, &length);
  const std::unique_ptr<char, RenderFree> svg(data);
  if (rendered != 0 || data == nullptr) {
    return std::nullopt;
  }
  return withEdges(std::string_view(data, length), edges);
}

// The child renders and sends the SVG, then a last byte that says it is all
// there; it leaves by _exit, so that nothing of the parent's runs twice.
// Graphviz's own complaints (in English, about its internals) are not for
// the user: the tool says what became of the drawing.
[[noreturn]] void renderInChild(const Drawing& drawing, int descriptor) {
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    ::dup2(nowhere, STDERR_FILENO);
  }
  std::optional<std::string> svg;
  try {
    svg = renderHere(drawing);
  } catch (...) {
    ::_exit(1);
  }
  const bool sent = svg && writeAll(descriptor, *svg) == 0 && writeAll(descriptor, "\n") == 0;
  ::_exit(sent ? 0 : 1);
}

}  // namespace

// Graphviz does not survive a shortage of memory: its allocators report it,
// then its code goes on with a null pointer. The layout and the rendering
// therefore run in a child process; whatever becomes of the child, the tool
// itself carries on and says that the drawing could not be made.
std::optional<std::string> renderSvg(const Drawing& drawing, std::string& cannotStart) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    cannotStart = "impossible de lancer Graphviz : " + file_checks::systemReason(errno);
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    renderInChild(drawing, ends[1]);
  }
  if (child < 0) {
    cannotStart = "impossible de lancer Graphviz : " + file_checks::systemReason(errno);
  }
  ::close(ends[1]);
  std::string svg;
  char chunk[65536];
  for (ssize_t got = 0; child > 0 && (got = ::read(ends[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno != EINTR) {
      break;
    }
    svg.append(chunk, got < 0 ? 0 : static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (child <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || svg.empty() || svg.back() != '\n') {
    return std::nullopt;
  }
  svg.pop_back();
  return svg;
}

}  // namespace chemins::dessiner
