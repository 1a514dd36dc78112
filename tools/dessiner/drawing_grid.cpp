#include "drawing_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace chemins::dessiner {

namespace {

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// How many columns the layers take with columns of `rows` points.
std::int64_t columnsFor(const std::vector<std::int32_t>& layerSizes, std::int32_t rows) {
  std::int64_t columns = 0;
  for (const std::int32_t points : layerSizes) {
    columns += ceilDiv(std::max(points, 1), rows);
  }
  return columns;
}

struct Candidate {
  GridShape shape;
  double width = 0;
  double height = 0;
  bool withinBounds = false;
};

Candidate measured(std::int32_t rows, std::int64_t columns, std::int64_t bands, const CellSize& size) {
  Candidate candidate;
  candidate.shape = {rows, static_cast<std::int32_t>(ceilDiv(columns, bands)),
                     static_cast<std::int32_t>(bands)};
  candidate.width = static_cast<double>(candidate.shape.columns) * size.width;
  candidate.height = static_cast<double>(bands) * (rows * size.height + size.heading) +
                     static_cast<double>(bands - 1) * size.bandGap;
  const double longer = std::max(candidate.width, candidate.height);
  const double shorter = std::min(candidate.width, candidate.height);
  candidate.withinBounds = longer <= kLongestSide && (longer <= kSmallSide || longer <= 3 * shorter);
  return candidate;
}

// Fewer bands first among the shapes within bounds, then the shorter longer
// side; a shape within bounds always beats one that is not.
bool better(const Candidate& a, const Candidate& b) {
  if (a.withinBounds != b.withinBounds) {
    return a.withinBounds;
  }
  if (a.withinBounds && a.shape.bands != b.shape.bands) {
    return a.shape.bands < b.shape.bands;
  }
  return std::max(a.width, a.height) < std::max(b.width, b.height);
}

// For each column height, the band counts around the one that would make the
// picture square, and one band.
GridShape chooseShape(const std::vector<std::int32_t>& layerSizes, const CellSize& size) {
  const std::int32_t tallest = std::max(1, *std::max_element(layerSizes.begin(), layerSizes.end()));
  Candidate best = measured(tallest, columnsFor(layerSizes, tallest), 1, size);
  for (std::int32_t rows = 1; rows <= tallest; ++rows) {
    const std::int64_t columns = columnsFor(layerSizes, rows);
    const double square = std::sqrt(static_cast<double>(columns) * size.width /
                                    (rows * size.height + size.heading + size.bandGap));
    const auto around = static_cast<std::int64_t>(square);
    for (const std::int64_t bands : {std::int64_t{1}, around - 1, around, around + 1, around + 2}) {
      if (bands >= 1 && bands <= columns) {
        const Candidate candidate = measured(rows, columns, bands, size);
        best = better(candidate, best) ? candidate : best;
      }
    }
  }
  return best.shape;
}

}  // namespace

// Points fill the columns of their layer evenly, top to bottom.
Grid placeOnGrid(const std::vector<std::int32_t>& layerSizes, const CellSize& size) {
  Grid grid;
  if (layerSizes.empty()) {
    return grid;
  }
  grid.shape = chooseShape(layerSizes, size);
  std::int64_t column = 0;  // in reading order, over every band
  for (const std::int32_t points : layerSizes) {
    const std::int64_t columns = ceilDiv(std::max(points, 1), grid.shape.rows);
    const std::int64_t perColumn = ceilDiv(std::max(points, 1), columns);
    for (std::int32_t k = 0; k < points; ++k) {
      const std::int64_t at = column + k / perColumn;
      grid.cells.push_back({static_cast<std::int32_t>(at / grid.shape.columns),
                            static_cast<std::int32_t>(at % grid.shape.columns),
                            static_cast<std::int32_t>(k % perColumn)});
    }
    column += columns;
  }
  return grid;
}

}  // namespace chemins::dessiner
