// A drawing laid out by Graphviz's dot and rendered as SVG, in memory, through
// Graphviz's own libraries (cgraph builds the graph, gvc lays it out and
// renders it); no other program is run.
//
// Invariants:
// - Ranks go from left to right; each rank of the drawing is one column, in
//   rank order, with empty columns for empty ranks; only the drawing's ranks
//   decide the columns, never its edges.
// - Graphviz node names are "p" and the point's number; a point's group in
//   the SVG has the id "point" and its number and the classes of its role:
//   "depart" (point 1), "arrivee" (the last point), "marque" or "non-marque".
// - A selected edge's group has the classes "choisie" and "couche<L>" and the
//   layer number as its label; a faint edge's group has the class "route".
// - Graphviz runs in a child process of its own: its failures, a shortage of
//   memory above all, end that child and never the tool; the drawing is
//   taken only when the child sent all of it and ended well.
// - Every Graphviz resource taken is released before the child ends.
#pragma once

#include <optional>
#include <string>

#include "drawing.h"

namespace chemins::dessiner {

// The SVG text, or nullopt when Graphviz could not lay out or render (for
// want of memory, all but always) or could not be started at all: then
// `cannotStart` says why (the system refused a pipe or a process).
std::optional<std::string> renderSvg(const Drawing& drawing, std::string& cannotStart);

}  // namespace chemins::dessiner
