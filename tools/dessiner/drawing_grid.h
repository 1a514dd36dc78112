// Where each drawn point stands: a grid of cells, so that a drawing of a few
// hundred points stays readable on a screen or a page.
//
// The layers run left to right, one or more whole columns each: a layer that
// holds more points than a column takes splits into several columns side by
// side. When the columns are still too many for one row of the picture, the
// sequence of columns is folded, as text wraps, into bands stacked from top to
// bottom, each band as tall as the tallest column.
//
// The rule picks the column height and the number of bands from the sizes the
// cells will have: among the shapes whose picture is at most 3 times as long
// as it is wide (or small enough to show whole anyway, at most kSmallSide
// points on its longer side) and within kLongestSide points on each side, it
// takes the one with the fewest bands, then the one with the shortest longer
// side; when no shape is within bounds, the one with the shortest longer side.
//
// Invariants:
// - Every point gets a cell (band, column within its band, row) of its own.
// - The columns of a layer come after those of every earlier layer, in
//   reading order (left to right, then band after band).
#pragma once

#include <cstdint>
#include <vector>

namespace chemins::dessiner {

constexpr double kSmallSide = 1200;     // points (1/72 inch)
constexpr double kLongestSide = 20000;  // 32,767 px at 96 dpi is 24,575 points

struct Cell {
  std::int32_t band = 0;
  std::int32_t column = 0;  // within the band, from 0
  std::int32_t row = 0;     // within the band's rows, from 0
};

struct GridShape {
  std::int32_t rows = 1;     // points a column holds at most
  std::int32_t columns = 1;  // columns of a band
  std::int32_t bands = 1;
};

// Estimated size of a cell, of the row of headings atop each band and of the
// gap between bands, in points.
struct CellSize {
  double width = 0;
  double height = 0;
  double bandGap = 0;
  double heading = 0;
};

struct Grid {
  GridShape shape;
  std::vector<Cell> cells;  // in the order of the points given
};

// `layerSizes` holds, in order, how many points each column group (layer)
// has; the points are numbered in that order, layer after layer.
Grid placeOnGrid(const std::vector<std::int32_t>& layerSizes, const CellSize& size);

}  // namespace chemins::dessiner
