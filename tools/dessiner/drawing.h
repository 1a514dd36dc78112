// What the dessiner draws, decided before any drawing library is involved: the
// points with their labels and ranks, the edges the search selected, the
// faint edges of the rest of the graph, and the title.
//
// Invariants:
// - Ranks run from 0, left to right. Point 1 alone has rank 0. Any other point
//   has the first layer at which the recorded edges show it marked: the layer
//   of an edge into it, or the layer before an edge out of it (the sources of
//   a layer are the marks of the layer before). The last point, once the
//   search has reached it, is at the final layer at the latest. A point shown
//   nowhere stands one rank after its nearest neighbour that has a rank (at
//   most at the last rank, or 1); one with no such neighbour, after every other.
// - Each point has a cell of the grid (drawing_grid.h); the points are in
//   the order of their ranks, then of their numbers.
// - At most kSelectedEdgeLimit selected edges are drawn: the first ones of
//   each layer, the same number for every layer; the title counts the others.
// - Labels are valid UTF-8 without control characters.
// - A full drawing (every point, every edge of the graph) is made only for
//   small graphs; otherwise only the points and edges the search selected,
//   and the matrix is never scanned pair by pair.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawing_grid.h"
#include "layered_search.h"
#include "program_files.h"
#include "run_state.h"

namespace chemins::dessiner {

using file_checks::RecordedEdge;
using file_checks::SearchRecord;

// Above this many points only what the search selected is drawn.
constexpr std::int32_t kFullDrawingPoints = 300;
// A small graph with more edges than this is drawn without its faint edges:
// the layout of a dense graph of a few hundred points would take minutes.
constexpr std::size_t kFaintEdgeLimit = 2000;
// Beyond this many selected edges, a picture no longer shows them one by one
// (and its file grows past a few megabytes).
constexpr std::size_t kSelectedEdgeLimit = 2000;
// Longer names are cut, with an ellipsis, so that columns stay narrow.
constexpr std::size_t kLabelCharacters = 30;

enum class Role { Start, Goal, StartAndGoal, Marked, Unmarked };

struct DrawnPoint {
  std::int32_t point = 0;  // 0-based
  std::int64_t rank = 0;
  Role role = Role::Marked;
  std::string label;
  Cell cell;
};

struct DrawnEdge {
  std::int32_t source = 0;  // 0-based
  std::int32_t destination = 0;
  std::int64_t layer = 0;  // 0 for a faint edge of the graph
  std::int32_t value = 1;
};

struct Drawing {
  std::vector<DrawnPoint> points;  // ascending rank, then point
  GridShape shape;
  std::vector<DrawnEdge> selected;  // in the order of the search
  std::vector<DrawnEdge> faint;
  std::string title;
  bool selectedOnly = false;  // a large graph: only what the search selected
  std::int64_t layers = 0;
  std::int64_t selectedLeftOut = 0;  // selected edges not drawn
};

// A name made fit for a label: blanks and line ends around it dropped, bytes
// that are not UTF-8 written \xHH as the verifier's messages write them,
// control characters made blanks.
std::string labelText(std::string_view name);

// `names` holds the name of every point as the program prints it, or nothing
// when points go by number; a point whose name is empty goes by number.
// `selectedCount` is how many edges the search selected, when the record
// holds only some of them: at least the first kSelectedEdgeLimit of each
// layer and every edge that shows a point marked for the first time, which is
// all the drawing needs; -1 when the record holds them all.
Drawing planDrawing(const RunState& state, const std::vector<std::string>& names, const SearchRecord& search,
                    std::int64_t selectedCount = -1);

}  // namespace chemins::dessiner
