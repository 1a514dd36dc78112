// The edges of a drawing as SVG, drawn between the points where the layout
// put them. dot places the points on the grid; the edges are drawn here, as
// gentle curves from box to box, since dot would route each edge through every
// column between its ends and make room for it there, stretching the picture
// well beyond what its points need.
//
// Invariants:
// - One group per edge, in the terms of graphviz_svg.h: a selected edge's
//   group has the classes "edge", "choisie" and "couche<L>", a title "pA->pB"
//   and its layer as text; a faint one the classes "edge" and "route".
// - A curve leaves and enters each box at its border; two arrows between the
//   same two points bend apart, so that both stay visible.
// - No layer number is printed over another, over a point's box or over a
//   heading: each goes to the first free place along its curve, or, when
//   none is, the nearest free place around the curve's middle.
// - Coordinates are those of Graphviz's SVG group: x to the right, y upwards
//   negated (the y of a point is minus the layout's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing.h"

namespace chemins::dessiner {

struct Box {
  double x = 0;  // centre
  double y = 0;
  double halfWidth = 0;
  double halfHeight = 0;
};

// `boxes` is indexed by point (0-based), as large as the greatest drawn point;
// `headings` are the boxes of the columns' headings.
std::string svgEdges(const Drawing& drawing, const std::vector<Box>& boxes, const std::vector<Box>& headings);

}  // namespace chemins::dessiner
