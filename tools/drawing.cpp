#include "drawing.h"

#include <algorithm>

#include "utf8.h"

namespace chemins::dessiner {

namespace {

constexpr std::int64_t kNoRank = -1;

constexpr bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// UTF-8 that XML takes: XML allows neither U+FFFE nor U+FFFF, whose UTF-8
// forms appear in well-formed text only as themselves.
bool isXmlText(std::string_view text) {
  return utf8::isValid(text) && text.find("\xEF\xBF\xBE") == std::string_view::npos &&
         text.find("\xEF\xBF\xBF") == std::string_view::npos;
}

// Each byte as the Latin-1 character of that code, in UTF-8.
std::string fromLatin1(std::string_view text) {
  std::string converted;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      converted.push_back(c);
    } else {
      converted.push_back(static_cast<char>(0xC0 | (code >> 6)));
      converted.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return converted;
}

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

std::string labelOf(const std::vector<std::string>& names, std::int32_t point) {
  const std::string label = names.empty() ? std::string() : labelText(names[static_cast<std::size_t>(point)]);
  return label.empty() ? std::to_string(point + 1) : label;
}

// Every point when `everyPoint`, otherwise those the recorded edges show
// marked, and the last point; the points shown nowhere go after the last rank.
std::vector<DrawnPoint> drawnPoints(std::int32_t size, const std::vector<std::string>& names,
                                    const SearchRecord& search, bool everyPoint) {
  const std::vector<std::int64_t> ranks = firstMarks(size, search);
  const std::int64_t afterLast = *std::max_element(ranks.begin(), ranks.end()) + 1;
  std::vector<DrawnPoint> points;
  for (std::int32_t point = 0; point < size; ++point) {
    const std::int64_t rank = ranks[static_cast<std::size_t>(point)];
    if (everyPoint || rank != kNoRank || point == size - 1) {
      points.push_back(
          {point, rank == kNoRank ? afterLast : rank, roleOf(point, size, rank), labelOf(names, point)});
    }
  }
  return points;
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

// Two lines: the size, the layers and how the search ended; then how to read
// the picture and what it leaves out.
std::string titleOf(const RunState& state, const SearchRecord& search, const Drawing& drawing,
                    bool faintLeftOut) {
  std::string title =
      "Taille " + std::to_string(state.size) + ", " + counted(search.end.layers, "couche", "couches") + ". " +
      endOf(search, drawing.points.back()) + "\nFlèches : arêtes choisies, numérotées par couche.";
  if (state.size > kFullDrawingPoints) {
    return title + " Plus de " + std::to_string(kFullDrawingPoints) +
           " points : seuls les points et les arêtes choisis sont dessinés.";
  }
  if (faintLeftOut) {
    title += " Plus de " + std::to_string(kFaintEdgeLimit) + " arêtes : les autres ne sont pas dessinées.";
  } else {
    title += " En gris : les autres arêtes.";
  }
  return title + " En pointillés : points sans arête choisie.";
}

}  // namespace

// Control characters, C0 and C1 alike, would break the lines of a label or
// the XML around it, and bidirectional controls would reorder the label: each
// is drawn as a space.
std::string labelText(std::string_view name) {
  const std::string text = isXmlText(name) ? std::string(name) : fromLatin1(name);
  std::string label;
  for (std::size_t at = 0; at < text.size();) {
    // Always at least 1: the text is UTF-8 by now.
    const utf8::Decoded character = utf8::decode(text, at);
    const std::size_t length = std::max<std::size_t>(1, character.length);
    label.append(utf8::shownEscaped(character.code) ? std::string_view(" ")
                                                    : std::string_view(text).substr(at, length));
    at += length;
  }
  return std::string(trimmed(label));
}

Drawing planDrawing(const RunState& state, const std::vector<std::string>& names,
                    const SearchRecord& search) {
  Drawing drawing;
  const bool everyPoint = state.size <= kFullDrawingPoints;
  drawing.selectedOnly = !everyPoint;
  drawing.points = drawnPoints(state.size, names, search, everyPoint);
  for (const RecordedEdge& edge : search.edges) {
    drawing.selected.push_back({edge.source, edge.destination, edge.layer, 1});
  }
  if (everyPoint) {
    drawing.faint = faintEdges(state, search.edges);
  }
  const bool faintLeftOut = drawing.faint.size() > kFaintEdgeLimit;
  if (faintLeftOut) {
    drawing.faint.clear();
  }
  drawing.title = titleOf(state, search, drawing, faintLeftOut);
  return drawing;
}

}  // namespace chemins::dessiner
