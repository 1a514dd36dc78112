#include "drawing.h"

#include <algorithm>
#include <deque>

#include "utf8.h"

namespace chemins::dessiner {

namespace {

constexpr std::int64_t kNoRank = -1;

constexpr bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The first layer at which the recorded edges show each point marked, or
// kNoRank. The search stops at the first layer where the last point's count is
// nonzero, often without an edge into it.
std::vector<std::int64_t> firstMarks(std::int32_t size, const SearchRecord& search) {
  std::vector<std::int64_t> ranks(static_cast<std::size_t>(size), kNoRank);
  const auto lower = [&ranks](std::int32_t point, std::int64_t layer) {
    std::int64_t& rank = ranks[static_cast<std::size_t>(point)];
    rank = rank == kNoRank ? layer : std::min(rank, layer);
  };
  for (const RecordedEdge& edge : search.edges) {
    lower(edge.destination, edge.layer);
    lower(edge.source, edge.layer - 1);
  }
  if (search.end.kind == SearchEnd::Kind::LastPointReached) {
    lower(size - 1, search.end.layers);
  }
  ranks[0] = 0;
  return ranks;
}

Role roleOf(std::int32_t point, std::int32_t size, std::int64_t rank) {
  if (point == 0) {
    return size == 1 ? Role::StartAndGoal : Role::Start;
  }
  if (point == size - 1) {
    return Role::Goal;
  }
  return rank == kNoRank ? Role::Unmarked : Role::Marked;
}

// At most kLabelCharacters characters (UTF-8 sequences) of the name.
std::string labelOf(const std::vector<std::string>& names, std::int32_t point) {
  const std::string label = names.empty() ? std::string() : labelText(names[static_cast<std::size_t>(point)]);
  if (label.empty()) {
    return std::to_string(point + 1);
  }
  std::size_t at = 0;
  for (std::size_t characters = 0; at < label.size() && characters < kLabelCharacters; ++characters) {
    at += std::max<std::size_t>(1, utf8::decode(label, at).length);
  }
  return at < label.size() ? std::string(trimmed(label.substr(0, at))) + "\u2026" : label;
}

// The rank at which a point shown nowhere stands: one after its nearest
// neighbour with a rank, found breadth first from every ranked point over the
// faint edges, at most `last`; kNoRank where no neighbour leads to one.
std::vector<std::int64_t> nearNeighbours(std::vector<std::int64_t> ranks, const std::vector<DrawnEdge>& faint,
                                         std::int64_t last) {
  std::vector<std::vector<std::int32_t>> neighbours(ranks.size());
  for (const DrawnEdge& edge : faint) {
    neighbours[static_cast<std::size_t>(edge.source)].push_back(edge.destination);
    neighbours[static_cast<std::size_t>(edge.destination)].push_back(edge.source);
  }
  std::deque<std::int32_t> queue;
  for (std::size_t point = 0; point < ranks.size(); ++point) {
    if (ranks[point] != kNoRank) {
      queue.push_back(static_cast<std::int32_t>(point));
    }
  }
  for (; !queue.empty(); queue.pop_front()) {
    const std::int64_t next = std::min(ranks[static_cast<std::size_t>(queue.front())] + 1, last);
    for (const std::int32_t neighbour : neighbours[static_cast<std::size_t>(queue.front())]) {
      if (ranks[static_cast<std::size_t>(neighbour)] == kNoRank) {
        ranks[static_cast<std::size_t>(neighbour)] = next;
        queue.push_back(neighbour);
      }
    }
  }
  return ranks;
}

// Every point when `everyPoint`, otherwise those the recorded edges show
// marked, and the last point; in the order of their ranks, then numbers.
std::vector<DrawnPoint> drawnPoints(std::int32_t size, const std::vector<std::string>& names,
                                    const SearchRecord& search, bool everyPoint,
                                    const std::vector<DrawnEdge>& faint) {
  const std::vector<std::int64_t> marks = firstMarks(size, search);
  const std::int64_t last = *std::max_element(marks.begin(), marks.end());
  // Point 1 stays alone at rank 0, even when the search ran no layer.
  const std::vector<std::int64_t> ranks = nearNeighbours(marks, faint, std::max<std::int64_t>(last, 1));
  std::vector<DrawnPoint> points;
  for (std::int32_t point = 0; point < size; ++point) {
    const std::int64_t rank = ranks[static_cast<std::size_t>(point)];
    const std::int64_t mark = marks[static_cast<std::size_t>(point)];
    if (everyPoint || mark != kNoRank || point == size - 1) {
      points.push_back(
          {point, rank == kNoRank ? last + 1 : rank, roleOf(point, size, mark), labelOf(names, point), {}});
    }
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const DrawnPoint& a, const DrawnPoint& b) { return a.rank < b.rank; });
  return points;
}

// A cell as wide as the widest label (about 7.5 points a character at
// Graphviz's default 14 points, and its margins) and the space between
// columns; as tall as a point and the space between points. Each band has a
// row of headings, "couche K", atop it.
CellSize cellSize(const std::vector<DrawnPoint>& points) {
  std::size_t widest = 0;
  for (const DrawnPoint& point : points) {
    std::size_t characters = 0;
    for (const char c : point.label) {
      characters += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    }
    widest = std::max(widest, characters);
  }
  return {std::max(54.0, 7.5 * static_cast<double>(widest) + 20) + 50, 36 + 22, 40, 22 + 22};
}

void placePoints(Drawing& drawing) {
  std::vector<std::int32_t> layerSizes;
  for (std::size_t k = 0; k < drawing.points.size(); ++k) {
    if (k == 0 || drawing.points[k].rank != drawing.points[k - 1].rank) {
      layerSizes.push_back(0);
    }
    ++layerSizes.back();
  }
  const Grid grid = placeOnGrid(layerSizes, cellSize(drawing.points));
  drawing.shape = grid.shape;
  for (std::size_t k = 0; k < drawing.points.size(); ++k) {
    drawing.points[k].cell = grid.cells[k];
  }
}

// The first edges of each layer, as many for every layer, so that the whole
// stays within kSelectedEdgeLimit (at least one a layer). `count` is how many
// edges the search selected, of which `edges` may hold only some.
void addSelected(Drawing& drawing, const std::vector<RecordedEdge>& edges, std::int64_t layers,
                 std::int64_t count) {
  const auto perLayer = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(kSelectedEdgeLimit) / std::max<std::int64_t>(layers, 1));
  std::int64_t layer = 0;
  std::int64_t inLayer = 0;
  for (const RecordedEdge& edge : edges) {
    inLayer = edge.layer == layer ? inLayer + 1 : 1;
    layer = edge.layer;
    if (count <= static_cast<std::int64_t>(kSelectedEdgeLimit) || inLayer <= perLayer) {
      drawing.selected.push_back({edge.source, edge.destination, edge.layer, 1});
    }
  }
  drawing.selectedLeftOut = count - static_cast<std::int64_t>(drawing.selected.size());
}

// The edges of the graph that no layer selected, in either direction, from a
// scan of every pair: only ever done for small graphs.
std::vector<DrawnEdge> faintEdges(const RunState& state, const std::vector<RecordedEdge>& selected) {
  const auto n = static_cast<std::size_t>(state.size);
  std::vector<char> chosen(n * n, 0);
  for (const RecordedEdge& edge : selected) {
    const auto low = static_cast<std::size_t>(std::min(edge.source, edge.destination));
    const auto high = static_cast<std::size_t>(std::max(edge.source, edge.destination));
    chosen[low * n + high] = 1;
  }
  std::vector<DrawnEdge> faint;
  for (std::int32_t low = 0; low < state.size; ++low) {
    for (std::int32_t high = low + 1; high < state.size; ++high) {
      const std::int32_t value = cellAt(state, high, low);
      if (value != 0 && chosen[static_cast<std::size_t>(low) * n + static_cast<std::size_t>(high)] == 0) {
        faint.push_back({low, high, 0, value});
      }
    }
  }
  return faint;
}

std::string counted(std::int64_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count > 1 ? plural : singular);
}

// The last point is always drawn.
const DrawnPoint& lastPoint(const Drawing& drawing, std::int32_t size) {
  return *std::find_if(drawing.points.begin(), drawing.points.end(),
                       [size](const DrawnPoint& point) { return point.point == size - 1; });
}

// The last point by name and number, or by number alone when its label is
// the number.
std::string endOf(const SearchRecord& search, const DrawnPoint& last) {
  if (search.end.kind != SearchEnd::Kind::LastPointReached) {
    return search.endMessage;
  }
  const std::string number = std::to_string(last.point + 1);
  return "Dernier point atteint : " +
         (last.label == number ? "point " + number : last.label + " (point " + number + ")");
}

// Short lines, so that the title fits above the smallest picture whatever the
// font: the size, the layers and how the search ended; how to read the
// arrows, and how many are left out; what else is drawn.
std::string titleOf(const RunState& state, const SearchRecord& search, const Drawing& drawing,
                    bool faintLeftOut) {
  std::string title =
      "Taille " + std::to_string(state.size) + ", " + counted(search.end.layers, "couche", "couches") + ". " +
      endOf(search, lastPoint(drawing, state.size)) + "\nFlèches : arêtes choisies, numérotées par couche.";
  if (drawing.selectedLeftOut > 0) {
    title.append("\n")
        .append(counted(drawing.selectedLeftOut, "autre arête choisie n'est pas dessinée",
                        "autres arêtes choisies ne sont pas dessinées"))
        .append("\n(seules les premières de chaque couche le sont).");
  }
  if (state.size > kFullDrawingPoints) {
    return title + "\nPlus de " + std::to_string(kFullDrawingPoints) +
           " points : seuls les points et les arêtes choisis sont dessinés.";
  }
  title += faintLeftOut ? "\nPlus de " + std::to_string(kFaintEdgeLimit) +
                              " arêtes : les autres ne sont pas dessinées."
                        : std::string("\nEn gris : les autres arêtes.");
  return title + "\nEn pointillés : points sans arête choisie, près de leurs voisins.";
}

}  // namespace

// Control characters, C0 and C1 alike, would break the lines of a label or
// the XML around it, and bidirectional controls would reorder the label.
std::string labelText(std::string_view name) { return std::string(trimmed(utf8::labelled(name))); }

Drawing planDrawing(const RunState& state, const std::vector<std::string>& names, const SearchRecord& search,
                    std::int64_t selectedCount) {
  Drawing drawing;
  const bool everyPoint = state.size <= kFullDrawingPoints;
  drawing.selectedOnly = !everyPoint;
  drawing.layers = search.end.layers;
  if (everyPoint) {
    drawing.faint = faintEdges(state, search.edges);
  }
  drawing.points = drawnPoints(state.size, names, search, everyPoint, drawing.faint);
  placePoints(drawing);
  addSelected(drawing, search.edges, search.end.layers,
              selectedCount < 0 ? static_cast<std::int64_t>(search.edges.size()) : selectedCount);
  const bool faintLeftOut = drawing.faint.size() > kFaintEdgeLimit;
  if (faintLeftOut) {
    drawing.faint.clear();
  }
  drawing.title = titleOf(state, search, drawing, faintLeftOut);
  return drawing;
}

}  // namespace chemins::dessiner
