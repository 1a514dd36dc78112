// The layered walk-count search from point 1 towards the last point.
//
// After k layers the count of point j is the number of walks of k steps from
// point 1 to j, taken modulo 2^32 (entries may be negative, so counts may
// cancel too). Odd layers fill oddCounts from evenCounts, even layers the
// reverse. At each layer the points whose count equals the layer's threshold
// are marked: the threshold is the smallest count strictly between 0 and the
// ceiling (100000 for the first layer, 1000000 after), or the ceiling itself
// when there is none. An edge of value 1 from a point marked at the previous
// layer to a point marked at this one is reported, grouped by destination
// ascending, then by source ascending. Point 1 takes no part in even layers,
// neither as destination nor as source.
//
// The search stops after the first layer where the last point's count is
// nonzero. It also stops when that can never happen: before the first layer
// when no walk of one step or more leads from point 1 to the last point;
// after a layer whose counts are all zero, since they stay zero; and after
// size - 1 layers in which the last point's count stayed zero. The last rule
// holds because by Cayley-Hamilton, valid over any commutative ring, A^n is an
// integer combination of A^0 .. A^(n-1), so a coordinate of A^k e1 that is zero
// for k = 0 .. n-1 is zero for every k.
//
// The printed result is that of plain size x size loops per layer, with work
// in proportion to what is nonzero instead: sources whose count is zero are
// skipped; the passes over the counts cover only the index range the walks
// have reached; each source's column is added in the way its own shape calls
// for (its links when it has few nonzero cells, else its span of bits, a word
// at a time with the run's SIMD path (simd/simd.h), or its span of 32-bit
// cells in the wide form); and the edges into a marked point are found either
// among the marked sources or along the point's own column (its links, or its
// ones ANDed with the marks a word at a time), whichever costs less. The
// column of a point lists its sources because a usable matrix is symmetric.
// Nothing is allocated once the layers begin: the lists live in the run's
// storage.
#pragma once

#include <cstdint>

#include "run_state.h"

namespace chemins {

// How a search ended, for the tools that report it in their own words.
struct SearchEnd {
  enum class Kind { LastPointReached, Unreachable, NeverReached };
  Kind kind = Kind::LastPointReached;
  std::int64_t layers = 0;  // lines printed
};

// Runs the search on the usable matrix of `state`, printing through the edge
// report.
SearchEnd searchLayers(RunState& state);

}  // namespace chemins
