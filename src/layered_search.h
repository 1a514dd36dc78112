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
// ascending, then by source ascending. In even layers point 1 still has its
// count, which the next layer adds from, but it is left out of the threshold,
// never marked, and never the source of an edge.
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
// skipped; the passes over the counts cover only the rows that the columns
// of the previous layer's range can reach; each source's column is added in the way its own shape calls
// for (its links when it has few nonzero cells, else its span of bits, a word
// at a time with the run's SIMD path (simd/simd.h), or its span of 32-bit
// cells in the wide form); and the edges into a marked point are found either
// among the marked sources or along the point's own column (its links, or its
// ones ANDed with the marks a word at a time), whichever costs less. The
// column of a point lists its sources because a usable matrix is symmetric.
// Nothing is allocated once the layers begin: the lists live in the run's
// storage.
//
// A layer whose spans of bits (or of cells) add up to much work is shared
// among threads started before the first layer: each adds, for every source,
// the part of its span that falls in its own rows, whole words of them, then
// the calling thread adds the links and the listed values. Sums wrap, so the
// order of the additions changes no count; the selection and the edges stay
// on the calling thread, in the order of the rules.
//
// The search prints nothing itself: it hands each selected edge, each end of
// layer and the way it ended to the sink its caller passes (the program's
// printer, edge_report.h, is one). The calls come in the order of the rules:
// the edges of layer 1, the end of layer 1, the edges of layer 2, and so on,
// then the end of the search, exactly once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"
#include "working_storage.h"

namespace chemins {

// How a search ended. Layers count from 1; `layers` is how many were run,
// each of which the sink saw end.
struct SearchEnd {
  enum class Kind {
    LastPointReached,  // the last point's count became nonzero at the last layer
    Unreachable,       // no walk leads to the last point: no layer was run
    NeverReached,      // the counts can never make the last point's count nonzero
    Stopped,           // the sink asked to stop at the end of the last layer
  };
  Kind kind = Kind::LastPointReached;
  std::int64_t layers = 0;
  unsigned threads = 1;           // those the large layers were shared among
  std::int64_t sharedLayers = 0;  // the layers they shared
};

// Where the search's result goes: plain function pointers over `context`, so
// that an edge costs one call and the search is compiled once for every sink.
// `layerEnded` returns false to stop the search after that layer (a lost
// output: what follows could not be seen). `edgeWord`, when a sink has it,
// takes at once the edges into `destination` from the sources word * 64 + b
// for each bit b set in `sources` (never 0), ascending, in place of as many
// calls of `edge` in that order; a large layer's edges then cost one call a
// word of them.
struct SearchSink {
  void* context = nullptr;
  void (*edge)(void* context, std::int32_t source, std::int32_t destination, std::int64_t layer) = nullptr;
  bool (*layerEnded)(void* context, std::int64_t layer) = nullptr;
  void (*searchEnded)(void* context, const SearchEnd& end) = nullptr;
  void (*edgeWord)(void* context, std::size_t word, std::uint64_t sources, std::int32_t destination,
                   std::int64_t layer) = nullptr;
};

// A sink over any object with the members edge(source, destination, layer),
// layerEnded(layer) -> bool and searchEnded(end).
template <class Receiver>
SearchSink sinkOf(Receiver& receiver) {
  return {
      &receiver,
      [](void* context, std::int32_t source, std::int32_t destination, std::int64_t layer) {
        static_cast<Receiver*>(context)->edge(source, destination, layer);
      },
      [](void* context, std::int64_t layer) { return static_cast<Receiver*>(context)->layerEnded(layer); },
      [](void* context, const SearchEnd& end) { static_cast<Receiver*>(context)->searchEnded(end); }};
}

// The work of a layer's spans of bits, in words, above which the threads share
// it: below it, waking them and waiting for the last costs more than it saves.
constexpr std::uint64_t kSharedLayerWords = 16384;

// The most threads a layer is shared among: more gained nothing (README,
// "Performance").
constexpr unsigned kSearchThreadCap = 8;

struct SearchOptions {
  SimdPath kernel = SimdPath::Best;
  unsigned threads = 1;  // those a large layer is shared among, the caller's included
  std::uint64_t sharedLayerWords = kSharedLayerWords;
};

// Runs the search on the usable matrix of `storage` (made by createStorage,
// read whole and checked), as `options` say, and hands its result to `sink`;
// returns what it also handed to sink.searchEnded.
SearchEnd searchLayers(WorkingStorage& storage, const SearchOptions& options, const SearchSink& sink);

}  // namespace chemins
