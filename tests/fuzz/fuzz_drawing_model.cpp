// A random small network and random names: what the dessiner decides to draw
// must keep its promises whatever they are. Every point once, in one cell of
// its own within the grid, in the order of the ranks, reading order following
// the ranks; point 1 alone at rank 0; each selected edge drawn between drawn
// points no later than the layers say, and the whole search's edges drawn
// unless there are too many; faint edges only between joined points that no
// layer selected; labels valid UTF-8 without control characters and no longer
// than the cut; and the page's escaping leaves no markup.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drawing.h"
#include "html_page.h"
#include "matrix_check.h"
#include "matrix_file.h"
#include "matrix_parts.h"
#include "program_files.h"
#include "working_storage.h"

namespace {

using chemins::dessiner::Drawing;
using chemins::dessiner::DrawnPoint;

void require(bool condition) {
  if (!condition) std::abort();
}

// Well-formed UTF-8 without C0, DEL or C1 controls.
bool cleanLabel(const std::string& label) {
  for (std::size_t at = 0; at < label.size();) {
    const auto lead = static_cast<unsigned char>(label[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > label.size()) return false;
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead == 0xC2 && static_cast<unsigned char>(label[at + 1]) < 0xA0) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(label[at + k]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void checkPoints(const Drawing& drawing, std::int32_t size, const chemins::dessiner::SearchRecord& record) {
  std::set<std::int32_t> seen;
  std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> cells;
  std::int64_t previousRank = -1;
  std::int64_t previousColumn = -1;
  const chemins::dessiner::GridShape& shape = drawing.shape;
  for (const DrawnPoint& point : drawing.points) {
    require(point.point >= 0 && point.point < size && seen.insert(point.point).second);
    require(point.rank >= previousRank && (point.rank == 0) == (point.point == 0));
    require(point.cell.band >= 0 && point.cell.band < shape.bands && point.cell.column >= 0 &&
            point.cell.column < shape.columns && point.cell.row >= 0 && point.cell.row < shape.rows);
    require(cells.insert({point.cell.band, point.cell.column, point.cell.row}).second);
    const std::int64_t column = std::int64_t{point.cell.band} * shape.columns + point.cell.column;
    require(point.rank == previousRank ? column >= previousColumn : column > previousColumn);
    previousRank = point.rank;
    previousColumn = column;
    require(!point.label.empty() && cleanLabel(point.label));
    require(characters(point.label) <= chemins::dessiner::kLabelCharacters + 1);
  }
  require(seen.count(0) == 1 && seen.count(size - 1) == 1);
  require(drawing.selectedOnly || seen.size() == static_cast<std::size_t>(size));
  require(record.end.kind != chemins::SearchEnd::Kind::LastPointReached ||
          std::find_if(drawing.points.begin(), drawing.points.end(), [size](const DrawnPoint& p) {
            return p.point == size - 1;
          })->rank <= record.end.layers);
}

void checkEdges(const Drawing& drawing, const chemins::RunState& state,
                const chemins::dessiner::SearchRecord& record) {
  std::vector<std::int64_t> rank(static_cast<std::size_t>(state.size), -1);
  for (const DrawnPoint& point : drawing.points) rank[static_cast<std::size_t>(point.point)] = point.rank;
  std::set<std::pair<std::int32_t, std::int32_t>> selectedPairs;
  for (const auto& edge : drawing.selected) {
    require(rank[static_cast<std::size_t>(edge.source)] >= 0 &&
            rank[static_cast<std::size_t>(edge.destination)] >= 0);
    require(rank[static_cast<std::size_t>(edge.destination)] <= edge.layer);
    require(rank[static_cast<std::size_t>(edge.source)] <= edge.layer - 1);
    selectedPairs.insert(std::minmax(edge.source, edge.destination));
  }
  require(drawing.selected.size() + static_cast<std::size_t>(drawing.selectedLeftOut) == record.edges.size());
  require(record.edges.size() <= chemins::dessiner::kSelectedEdgeLimit
              ? drawing.selectedLeftOut == 0
              : drawing.selected.size() <= chemins::dessiner::kSelectedEdgeLimit);
  for (const auto& edge : drawing.faint) {
    require(edge.source < edge.destination &&
            chemins::cellAt(state, edge.destination, edge.source) == edge.value);
    require(edge.value != 0 && selectedPairs.count({edge.source, edge.destination}) == 0);
  }
}

}  // namespace

// Byte 0: the size (1 to 16); then one byte a pair (bit 0: joined, bit 1: the
// cell is -1 rather than 1); the rest: names, separated by zero bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int32_t points = 1 + data[0] % 16;
  std::vector<std::int32_t> cells(static_cast<std::size_t>(points * points), 0);
  std::size_t at = 1;
  for (std::int32_t a = 0; a < points; ++a) {
    for (std::int32_t b = a + 1; b < points; ++b, ++at) {
      const std::uint8_t pair = at < size ? data[at] : 0;
      const std::int32_t value = (pair & 1) == 0 ? 0 : (pair & 2) != 0 ? -1 : 1;
      cells[static_cast<std::size_t>(a * points + b)] = cells[static_cast<std::size_t>(b * points + a)] =
          value;
    }
  }
  std::string text;
  for (const std::int32_t cell : cells) text += std::to_string(cell) + " ";
  chemins::RunState state;
  state.size = points;
  if (!chemins::createStorage(state.storage, points)) return 0;
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  const bool read =
      chemins::readMatrix(state, file, chemins::ReadMode::Whole).status == chemins::MatrixRead::Complete;
  std::fclose(file);
  require(read && chemins::checkMatrix(state));
  std::vector<std::string> names;
  std::string rest(reinterpret_cast<const char*>(data) + std::min(at, size), size - std::min(at, size));
  for (std::int32_t point = 0; point < points && !rest.empty(); ++point) {
    names.push_back(rest.substr(0, rest.find('\0')));
    rest.erase(0, std::min(rest.size(), names.back().size() + 1));
  }
  names.resize(names.empty() ? 0 : static_cast<std::size_t>(points));
  const chemins::dessiner::SearchRecord record = chemins::file_checks::recordSearch(state, true);
  const Drawing drawing = chemins::dessiner::planDrawing(state, names, record);
  checkPoints(drawing, points, record);
  checkEdges(drawing, state, record);
  for (const std::string& name : names) {
    const std::string escaped = chemins::dessiner::htmlEscaped(name);
    require(escaped.find_first_of("<>\"'") == std::string::npos);
  }
  return 0;
}
