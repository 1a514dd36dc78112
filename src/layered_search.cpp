#include "layered_search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

// The nonzero counts are visited inline, with the steps every processor of
// the build has.
#include "simd/build_steps.h"
#include "thread_pool.h"

namespace chemins {

namespace {

constexpr std::int32_t kFirstCeiling = 100000;
constexpr std::int32_t kCeiling = 1000000;
constexpr std::size_t kCountsAlignment = 64;

// One side of the search: the counts of one parity, its marks, and the range
// [low, high) outside which every count is 0, so that the passes over the
// counts grow with the walks instead of costing the whole size at every
// layer. The marks are held twice, as bits (bit k: point k marked), for the
// lookups along a column, and as the marked points in ascending order, for
// the walk over the sources; mark and clearMarks keep the two alike.
struct Side {
  std::int32_t* counts;
  std::uint64_t* markWords;
  std::vector<std::int32_t>& marked;
  std::int32_t low = 0;
  std::int32_t high = 0;
};

// `layer` is the one count of layers: the layer being run, from 1.
// `spanWordsBefore[c]` is the work of the spans of the columns before c, in
// words of bits, which prices a layer's spans in one subtraction; the rows of
// every span lie within the words [firstSpanWord, lastSpanWord), which the
// threads share when a layer is priced above `sharedLayerWords`.
// `blockReach[b]` holds the rows that the nonzero cells of the columns
// 64 b .. 64 b + 63 lie in. `columnLinks[c]` are the cells of column c added
// one at a time, so that a source costs one lookup, whatever its shape.
struct Search {
  const Matrix& matrix;
  std::int32_t size;
  const SimdKernels& simd;
  const SearchSink& sink;
  const std::uint64_t* spanWordsBefore;
  const RowRange* blockReach;
  const ColumnLinks* columnLinks;
  std::uint64_t sharedLayerWords;
  ThreadPool& pool;
  std::size_t firstSpanWord = 0;
  std::size_t lastSpanWord = 0;
  std::int64_t layer = 0;
  std::int64_t sharedLayers = 0;
};

bool marked(const Side& side, std::int32_t point) {
  const auto at = static_cast<std::size_t>(point);
  return ((side.markWords[at / 64] >> (at % 64)) & 1) != 0;
}

void report(const Search& search, std::int32_t source, std::int32_t destination) {
  search.sink.edge(search.sink.context, source, destination, search.layer);
}

const ColumnShape& shapeOf(const Search& search, std::int32_t column) {
  return search.matrix.shapes[static_cast<std::size_t>(column)];
}

// Whether the edge from `source` into `destination` is 1: cell (source,
// destination), looked up along the column of the destination, which is the
// same for every source it is tested against.
bool joinedByOne(const Search& search, std::int32_t destination, std::int32_t source) {
  return isOne(search.matrix, source, destination);
}

// Marks as seen and queues the points of `candidates` (bit k: point
// base + k) not seen before.
void visitWord(std::uint64_t candidates, std::size_t word, WorkingStorage& storage) {
  std::uint64_t& seen = storage.seenWords[word];
  for (std::uint64_t fresh = candidates & ~seen; fresh != 0; fresh &= fresh - 1) {
    storage.queue.push_back(
        static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(fresh))));
  }
  seen |= candidates;
}

void visitPoint(std::int32_t point, WorkingStorage& storage) {
  const auto at = static_cast<std::size_t>(point);
  visitWord(std::uint64_t{1} << (at % 64), at / 64, storage);
}

// The neighbours of `point` a word at a time where its column is held as
// bits, one by one elsewhere.
void visitNeighbours(const Search& search, std::int32_t point, WorkingStorage& storage) {
  forEachNonzeroWord(
      search.matrix, point, true,
      [&](std::size_t word, std::uint64_t neighbours) { visitWord(neighbours, word, storage); },
      [&](std::int32_t next, std::int32_t) { visitPoint(next, storage); });
}

// Whether a walk of one step or more along nonzero entries leads from point 1
// to the last point. Point 1 itself counts only when some walk comes back to
// it, which is what makes a single point unreachable.
bool reachesLastPoint(const Search& search, WorkingStorage& storage) {
  const auto last = static_cast<std::size_t>(search.size) - 1;
  auto lastSeen = [&] { return ((storage.seenWords[last / 64] >> (last % 64)) & 1) != 0; };
  visitNeighbours(search, 0, storage);
  for (std::size_t head = 0; head < storage.queue.size() && !lastSeen(); ++head) {
    visitNeighbours(search, storage.queue[head], storage);
  }
  return lastSeen();
}

void addScaledCells(std::int32_t* to, const std::int32_t* cells, std::int32_t low, std::int32_t high,
                    std::uint32_t factor) {
  for (std::int32_t row = low; row < high; ++row) {
    to[row] = static_cast<std::int32_t>(static_cast<std::uint32_t>(to[row]) +
                                        factor * static_cast<std::uint32_t>(cells[row]));
  }
}

void addScaledLink(std::int32_t* to, const Link& link, std::uint32_t factor) {
  auto& count = to[link.row];
  count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) +
                                    factor * static_cast<std::uint32_t>(link.value));
}

void addScaledLinks(std::int32_t* to, const Link* link, const Link* end, std::uint32_t factor) {
  for (; link != end; ++link) {
    addScaledLink(to, *link, factor);
  }
}

// The links of a column: two, the common case of a long path, without the
// loop, whose exit cost more than the adds.
void addLinks(std::int32_t* to, const Link* link, std::uint32_t count, std::uint32_t factor) {
  if (count == 2) {
    addScaledLink(to, link[0], factor);
    addScaledLink(to, link[1], factor);
    return;
  }
  addScaledLinks(to, link, link + count, factor);
}

// What adding the span of a column costs, in words of bits (a word of cells
// counted as a sixteenth of a word of bits, since the cells are added without
// a test); 0 for the columns added otherwise: a column is added through its
// span (its bits or its cells) when it is walked by its span, else it is
// empty or added through its links.
std::uint64_t spanWork(const Matrix& matrix, const ColumnShape& shape) {
  if (!walkedBySpan(shape)) {
    return 0;
  }
  if (matrix.form == CellForm::Wide) {
    return static_cast<std::uint64_t>(shape.high - shape.low) / 16 + 1;
  }
  const auto words = static_cast<std::uint64_t>((shape.high - 1) / 64 - shape.low / 64 + 1);
  return shape.hasMinusOnes ? 2 * words : words;
}

// Calls visit(point, count) for every point of `side` whose count is not 0,
// ascending.
template <class Visit>
void forEachNonzeroCount(const Side& side, Visit&& visit) {
  forEachNonzero<BuildSteps>(side.counts, side.low, side.high, visit);
}

// The words of rows whose full words are summed at once; their sums take
// 1 KiB of the stack of the thread that adds them, and the planes of the
// counters kept bit by bit, one per bit of a count, 64 KiB.
constexpr std::size_t kBlockWords = 256;
constexpr unsigned kCountPlanes = 32;

// Adds factor x the bits of `words` in [begin, end): a word of ones (inside a
// clique, the common case of a dense column) only adds factor to its sum in
// `full` (indexed from word `base`), which spreadFullWords adds to its 64
// counts once for every source; the runs of other words go to the kernel.
void addBitsWithin(const SimdKernels& simd, std::int32_t* to, const std::uint64_t* words, std::size_t begin,
                   std::size_t end, std::uint32_t factor, std::uint32_t* full, std::size_t base) {
  constexpr std::uint64_t kOnes = ~std::uint64_t{0};
  for (std::size_t word = begin; word < end;) {
    for (; word < end && words[word] == kOnes; ++word) {
      full[word - base] += factor;
    }
    const std::size_t run = word;
    while (word < end && words[word] != kOnes) {
      ++word;
    }
    if (run < word) {
      simd.addMaskedWords(to, words, run, word, factor);
    }
  }
}

void spreadFullWords(std::int32_t* to, const std::uint32_t* full, std::size_t base, std::size_t end) {
  for (std::size_t word = base; word < end; ++word) {
    if (const std::uint32_t sum = full[word - base]; sum != 0) {
      std::int32_t* counts = to + 64 * word;
      for (std::size_t row = 0; row < 64; ++row) {
        counts[row] = static_cast<std::int32_t>(static_cast<std::uint32_t>(counts[row]) + sum);
      }
    }
  }
}

struct WordRange {
  std::size_t first;
  std::size_t last;
};

// The words of the span of `shape` within the words [first, last).
WordRange spanWordsWithin(const ColumnShape& shape, std::size_t first, std::size_t last) {
  return {std::max(static_cast<std::size_t>(shape.low) / 64, first),
          std::min(static_cast<std::size_t>(shape.high - 1) / 64 + 1, last)};
}

// Adds factor x the span of `source` within the rows of the words
// [first, last) of a block that starts at word `base`: its 32-bit cells, or
// its ones, then its minus ones with the opposite factor; its listed values
// are left to the caller.
void addSpanWithin(const Search& search, std::int32_t* to, std::int32_t source, std::uint32_t factor,
                   std::size_t first, std::size_t last, std::uint32_t* full, std::size_t base) {
  const Matrix& matrix = search.matrix;
  const ColumnShape& shape = shapeOf(search, source);
  const auto [begin, end] = spanWordsWithin(shape, first, last);
  if (begin >= end) {
    return;
  }
  if (matrix.form == CellForm::Wide) {
    addScaledCells(
        to, wideOf(matrix, source), std::max(shape.low, static_cast<std::int32_t>(begin * 64)),
        static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(shape.high), end * 64)),
        factor);
    return;
  }
  addBitsWithin(search.simd, to, onesOf(matrix, source), begin, end, factor, full, base);
  if (shape.hasMinusOnes) {
    addBitsWithin(search.simd, to, minusOnesOf(matrix, source), begin, end, 0u - factor, full, base);
  }
}

// Whether the ones of a span are added with those of other sources of the
// same count, into counters kept bit by bit: columns added through their
// span, of bits, with ones and no minus ones (which take the opposite
// count), and not mostly ones, whose whole words cost one add of their sum
// each.
bool addedSliced(const Matrix& matrix, const ColumnShape& shape) {
  const auto span = static_cast<std::uint64_t>(shape.high - shape.low);
  return walkedBySpan(shape) && matrix.form == CellForm::Bits && shape.hasOnes && !shape.hasMinusOnes &&
         8 * static_cast<std::uint64_t>(shape.count) < 7 * span;
}

// The block of words [base, end) that the spans are added within, its sums
// of full words, and the planes of its counters kept bit by bit, plane p at
// planes + p x kBlockWords, of which the runs of the layer can reach
// `usedPlanes`.
struct SpanBlock {
  const Search& search;
  std::int32_t* to;
  std::size_t base;
  std::size_t end;
  std::uint32_t* full;
  std::uint64_t* planes;
  unsigned usedPlanes;
};

// The sources of one count visited one after another, whose ones are added
// kSlicedColumns at a time to the planes, then spread once into the counts,
// plane p with factor x 2^p: each source then costs a few logical operations
// a vector of rows instead of a masked add every kAddLanes rows. `pending`
// columns wait for the next add, over the words their spans cover together;
// `added` have been, within the words [first, last). A run too short to fill
// one add is added source by source. The planes are cleared at the block's
// first add, so that a layer without runs costs nothing, then again by each
// spread: they are all 0 between runs.
struct SlicedRun {
  bool planesCleared = false;
  std::uint32_t factor = 0;
  std::int32_t sources[kSlicedColumns] = {};
  unsigned pending = 0;
  WordRange pendingWords{0, 0};
  std::uint32_t added = 0;
  WordRange words{0, 0};
};

WordRange widened(WordRange range, WordRange by) {
  return {std::min(range.first, by.first), std::max(range.last, by.last)};
}

// The pending columns added to the planes, the missing ones read from the
// slot that holds no bit.
void addPending(const SpanBlock& block, SlicedRun& run) {
  const Matrix& matrix = block.search.matrix;
  const std::uint64_t* columns[kSlicedColumns];
  for (unsigned k = 0; k < kSlicedColumns; ++k) {
    columns[k] = k < run.pending ? onesOf(matrix, run.sources[k]) : zeroBits(matrix);
  }
  if (!run.planesCleared) {
    std::fill(block.planes, block.planes + block.usedPlanes * kBlockWords, 0);
    run.planesCleared = true;
  }
  const auto [first, last] = run.pendingWords;
  block.search.simd.addSlicedColumns(block.planes + (first - block.base), kBlockWords, kCountPlanes, columns,
                                     first, last);
  run.words = run.added == 0 ? run.pendingWords : widened(run.words, run.pendingWords);
  run.added += run.pending;
  run.pending = 0;
}

// No count exceeds the columns added, so the planes above their width hold
// no bit; those below are cleared once spread.
void spreadPlanes(const SpanBlock& block, const SlicedRun& run) {
  const auto [first, last] = run.words;
  const auto planes = static_cast<unsigned>(std::bit_width(run.added));
  for (unsigned plane = 0; plane < planes; ++plane) {
    std::uint64_t* const bits = block.planes + plane * kBlockWords + (first - block.base);
    block.search.simd.addMaskedWords(block.to + 64 * first, bits, 0, last - first, run.factor << plane);
    std::fill(bits, bits + (last - first), 0);
  }
}

void settleRun(const SpanBlock& block, SlicedRun& run) {
  if (run.added == 0) {
    for (unsigned k = 0; k < run.pending; ++k) {
      addSpanWithin(block.search, block.to, run.sources[k], run.factor, block.base, block.end, block.full,
                    block.base);
    }
  } else {
    if (run.pending != 0) {
      addPending(block, run);
    }
    spreadPlanes(block, run);
  }
  run.pending = 0;
  run.added = 0;
}

void joinRun(const SpanBlock& block, SlicedRun& run, std::int32_t source, std::uint32_t factor) {
  const WordRange words = spanWordsWithin(shapeOf(block.search, source), block.base, block.end);
  if (words.first >= words.last) {
    return;
  }
  if (factor != run.factor) {
    settleRun(block, run);
    run.factor = factor;
  }
  run.pendingWords = run.pending == 0 ? words : widened(run.pendingWords, words);
  run.sources[run.pending++] = source;
  if (run.pending == kSlicedColumns) {
    addPending(block, run);
  }
}

// The planes that the counters of a run can reach: as many as the bits of
// the number of sources, and at least those of 1 to 8, which every add of
// columns reads.
unsigned usedPlanes(const Side& from) {
  const auto sources = static_cast<std::uint32_t>(from.high - from.low);
  return std::max(4u, static_cast<unsigned>(std::bit_width(sources)));
}

// Adds the spans of the sources of `from` within the rows of the words
// [first, last), a block of words at a time.
void addSpans(const Search& search, const Side& from, std::int32_t* to, std::size_t first, std::size_t last) {
  std::uint32_t full[kBlockWords];
  std::uint64_t planes[kCountPlanes * kBlockWords];
  const unsigned planesUsed = usedPlanes(from);
  for (std::size_t base = first; base < last; base += kBlockWords) {
    const SpanBlock block{search, to, base, std::min(last, base + kBlockWords), full, planes, planesUsed};
    std::fill(full, full + (block.end - base), 0u);
    SlicedRun run;
    forEachNonzeroCount(from, [&](std::int32_t source, std::uint32_t factor) {
      const ColumnShape& shape = shapeOf(search, source);
      if (addedSliced(search.matrix, shape)) {
        joinRun(block, run, source, factor);
      } else if (walkedBySpan(shape)) {
        addSpanWithin(search, to, source, factor, base, block.end, full, base);
      }
    });
    settleRun(block, run);
    spreadFullWords(to, full, base, block.end);
  }
}

// One thread's share of a shared layer: the spans of every source, within
// the rows of its words, a whole number of 64 rows (256 bytes of counts, four
// cache lines), so that no two threads write the same line.
struct SharedSpans {
  const Search& search;
  const Side& from;
  std::int32_t* to;
};

void addSharedSpans(void* context, unsigned part, unsigned parts) {
  const auto& shared = *static_cast<const SharedSpans*>(context);
  const Search& search = shared.search;
  const std::size_t words = search.lastSpanWord - search.firstSpanWord;
  addSpans(search, shared.from, shared.to, search.firstSpanWord + words * part / parts,
           search.firstSpanWord + words * (part + 1) / parts);
}

// The work of the spans of the sources of `from`.
std::uint64_t layerSpanWork(const Search& search, const Side& from) {
  return search.spanWordsBefore[from.high] - search.spanWordsBefore[from.low];
}

// Adds the links and listed values of the sources of `from` to `to`. The
// list is read into locals: a count written through `to` could otherwise be
// taken for part of it, and read again.
void addColumns(const Search& search, const Side& from, std::int32_t* to) {
  const ColumnLinks* columnLinks = search.columnLinks;
  forEachNonzeroCount(from, [&](std::int32_t source, std::uint32_t factor) {
    const ColumnLinks links = columnLinks[source];
    addLinks(to, links.first, links.count, factor);
  });
}

// The rows that the columns of the sources of `from` reach, whatever their
// counts: a block of 64 columns wholly among the sources is looked up once.
RowRange columnsReach(const Search& search, const Side& from) {
  RowRange reach{search.size, 0};
  auto widen = [&reach](const RowRange& rows) {
    reach.low = std::min(reach.low, rows.low);
    reach.high = std::max(reach.high, rows.high);
  };
  auto widenByColumn = [&](std::int32_t column) {
    const ColumnShape& shape = shapeOf(search, column);
    if (shape.low < shape.high) {
      widen({shape.low, shape.high});
    }
  };
  std::int32_t column = from.low;
  for (; column < from.high && column % 64 != 0; ++column) {
    widenByColumn(column);
  }
  for (; column + 64 <= from.high; column += 64) {
    widen(search.blockReach[static_cast<std::size_t>(column) / 64]);
  }
  for (; column < from.high; ++column) {
    widenByColumn(column);
  }
  return reach.low < reach.high ? reach : RowRange{0, 0};
}

// to = matrix x from, modulo 2^32, as a sum of the columns of the sources whose
// count is nonzero; each column's shape gives the range it can touch. The sum
// wraps, so the order in which columns, or parts of them, are added changes
// nothing: first the spans, shared among the threads in a large layer, each
// its rows, then the links and listed values, on this thread.
void multiply(Search& search, const Side& from, Side& to) {
  std::fill(to.counts + to.low, to.counts + to.high, 0);
  const std::uint64_t spanWork = layerSpanWork(search, from);
  if (spanWork > search.sharedLayerWords && search.pool.parts > 1) {
    SharedSpans spans{search, from, to.counts};
    runParts(search.pool, addSharedSpans, &spans);
    ++search.sharedLayers;
  } else if (spanWork != 0) {
    addSpans(search, from, to.counts, search.firstSpanWord, search.lastSpanWord);
  }
  addColumns(search, from, to.counts);
  const RowRange reach = columnsReach(search, from);
  to.low = reach.low;
  to.high = reach.high;
}

// What it costs to look along the column of `point` for its sources, in
// lookups of one marked source each: its links, its words of bits, or its
// span of cells, which is read in order and so counts for less than the
// scattered lookups of the marked sources.
std::size_t columnCost(const Search& search, std::int32_t point) {
  const ColumnShape& shape = shapeOf(search, point);
  if (!walkedBySpan(shape)) {
    return shape.count;
  }
  const auto span = static_cast<std::size_t>(shape.high - shape.low);
  return search.matrix.form == CellForm::Wide ? span / 8 : span / 64 + 1;
}

// Reports, by ascending source, the edges of value 1 into `destination` from
// the points marked on `from`, leaving out sources below `first`: each
// marked source looked up in the column, or the column's ones walked, a word
// of them ANDed with the marks where it is held as bits, whichever costs
// less.
void reportInto(const Search& search, const Side& from, std::int32_t destination, std::int32_t first) {
  if (from.marked.size() <= columnCost(search, destination)) {
    for (const std::int32_t source : from.marked) {
      if (source >= first && joinedByOne(search, destination, source)) {
        report(search, source, destination);
      }
    }
    return;
  }
  forEachNonzeroWord(
      search.matrix, destination, false,
      [&](std::size_t word, std::uint64_t ones) {
        const std::uint64_t sources = ones & from.markWords[word];
        if (sources != 0 && search.sink.edgeWord != nullptr && word * 64 >= static_cast<std::size_t>(first)) {
          search.sink.edgeWord(search.sink.context, word, sources, destination, search.layer);
          return;
        }
        for (std::uint64_t both = sources; both != 0; both &= both - 1) {
          const auto source =
              static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(both)));
          if (source >= first) {
            report(search, source, destination);
          }
        }
      },
      [&](std::int32_t source, std::int32_t value) {
        if (value == 1 && source >= first && marked(from, source)) {
          report(search, source, destination);
        }
      });
}

// Points are marked in ascending order, which keeps the list ascending.
void mark(Side& side, std::int32_t point) {
  assert(side.marked.empty() || side.marked.back() < point);
  const auto at = static_cast<std::size_t>(point);
  side.markWords[at / 64] |= std::uint64_t{1} << (at % 64);
  side.marked.push_back(point);
}

void clearMarks(Side& side) {
  for (const std::int32_t point : side.marked) {
    side.markWords[static_cast<std::size_t>(point) / 64] = 0;
  }
  side.marked.clear();
}

// One layer: the counts of `to` from those of `from`, the marks of `to`, the
// edges from the marks of `from` into them, and the layer's end; false when
// the sink asks to stop.
bool runLayer(Search& search, const Side& from, Side& to, std::int32_t first, std::int32_t ceiling) {
  ++search.layer;
  clearMarks(to);
  multiply(search, from, to);
  const std::int32_t begin = std::max(first, to.low);
  const std::int32_t lowest = search.simd.lowestPositive(to.counts, begin, to.high, ceiling);
  for (std::int32_t point = search.simd.nextEqual(to.counts, begin, to.high, lowest); point < to.high;
       point = search.simd.nextEqual(to.counts, point + 1, to.high, lowest)) {
    mark(to, point);
    reportInto(search, from, point, first);
  }
  return search.sink.layerEnded(search.sink.context, search.layer);
}

// Whether the search ends after the layer just run, `side` holding its
// counts, and how. A stop asked by the sink comes after the search's own
// ends, which take precedence.
bool searchEnds(const Search& search, const Side& side, bool goOn, SearchEnd& end) {
  const std::int32_t* counts = side.counts;
  end.layers = search.layer;
  if (counts[search.size - 1] != 0) {
    end.kind = SearchEnd::Kind::LastPointReached;
    return true;
  }
  if (search.layer >= search.size - 1 ||
      std::all_of(counts + side.low, counts + side.high, [](std::int32_t c) { return c == 0; })) {
    end.kind = SearchEnd::Kind::NeverReached;
    return true;
  }
  end.kind = SearchEnd::Kind::Stopped;
  return !goOn;
}

// Odd layers take point 1 in and use the first ceiling once; even layers
// leave it out of the marks and the edges.
SearchEnd runCycles(Search& search, Side& even, Side& odd) {
  SearchEnd end;
  std::int32_t oddCeiling = kFirstCeiling;
  for (;;) {
    bool goOn = runLayer(search, even, odd, 0, oddCeiling);
    if (searchEnds(search, odd, goOn, end)) {
      return end;
    }
    oddCeiling = kCeiling;
    goOn = runLayer(search, odd, even, 1, kCeiling);
    if (searchEnds(search, even, goOn, end)) {
      return end;
    }
  }
}

// A side whose counts and marks are all 0.
Side clearedSide(std::vector<std::int32_t>& counts, std::vector<std::uint64_t>& markWords,
                 std::vector<std::int32_t>& marked) {
  std::fill(counts.begin(), counts.end(), 0);
  std::fill(markWords.begin(), markWords.end(), 0);
  marked.clear();
  // The kernels add whole vectors of counts: starting each on a cache line
  // keeps every vector within one line.
  void* start = counts.data();
  std::size_t room = counts.size() * sizeof(std::int32_t);
  auto* aligned = static_cast<std::int32_t*>(
      std::align(kCountsAlignment, (counts.size() - kCountsSlack) * sizeof(std::int32_t), start, room));
  return Side{aligned, markWords.data(), marked};
}

// The prices of the spans, the words of rows they lie within, and the rows
// each block of columns reaches.
void priceSpans(Search& search, std::vector<std::uint64_t>& spanWordsBefore,
                std::vector<RowRange>& blockReach) {
  const Matrix& matrix = search.matrix;
  std::size_t first = matrix.wordsPerColumn;
  std::size_t last = 0;
  spanWordsBefore[0] = 0;
  std::fill(blockReach.begin(), blockReach.end(), RowRange{search.size, 0});
  for (std::int32_t column = 0; column < search.size; ++column) {
    const ColumnShape& shape = shapeOf(search, column);
    const auto at = static_cast<std::size_t>(column);
    spanWordsBefore[at + 1] = spanWordsBefore[at] + spanWork(matrix, shape);
    if (shape.low < shape.high) {
      blockReach[at / 64].low = std::min(blockReach[at / 64].low, shape.low);
      blockReach[at / 64].high = std::max(blockReach[at / 64].high, shape.high);
    }
    if (walkedBySpan(shape)) {
      first = std::min(first, static_cast<std::size_t>(shape.low) / 64);
      last = std::max(last, static_cast<std::size_t>(shape.high - 1) / 64 + 1);
    }
  }
  search.firstSpanWord = std::min(first, last);
  search.lastSpanWord = last;
}

// The cells each column adds one at a time: its links when it is linked,
// else its listed values (none in the wide form, or when nothing is listed).
void listColumnLinks(const Matrix& matrix, std::vector<ColumnLinks>& columnLinks) {
  for (std::int32_t column = 0; column < matrix.size; ++column) {
    columnLinks[static_cast<std::size_t>(column)] = linksOutsideSpan(matrix, column);
  }
}

SearchEnd searchFrom(Search& search, WorkingStorage& storage, unsigned threads) {
  std::fill(storage.seenWords.begin(), storage.seenWords.end(), 0);
  storage.queue.clear();
  if (!reachesLastPoint(search, storage)) {
    return SearchEnd{SearchEnd::Kind::Unreachable, 0};
  }
  priceSpans(search, storage.spanWordsBefore, storage.blockReach);
  listColumnLinks(search.matrix, storage.columnLinks);
  if (threads > 1 && search.spanWordsBefore[search.size] > search.sharedLayerWords) {
    startPool(search.pool, threads);
  }
  Side even = clearedSide(storage.evenCounts, storage.evenMarkWords, storage.evenMarked);
  Side odd = clearedSide(storage.oddCounts, storage.oddMarkWords, storage.oddMarked);
  // Point 1 has the one walk of no step, which makes it the one marked point.
  even.counts[0] = 1;
  even.high = 1;
  mark(even, 0);
  return runCycles(search, even, odd);
}

}  // namespace

// The pool, when the matrix has spans enough for a layer to be shared, is
// started before the first layer and stopped once the search has ended.
SearchEnd searchLayers(WorkingStorage& storage, const SearchOptions& options, const SearchSink& sink) {
  assert(storage.matrix.size >= 1 && storage.evenCounts.size() >= storage.matrix.wordsPerColumn * 64);
  assert(storage.spanWordsBefore.size() > static_cast<std::size_t>(storage.matrix.size));
  assert(storage.columnLinks.size() >= static_cast<std::size_t>(storage.matrix.size));
  assert(sink.edge != nullptr && sink.layerEnded != nullptr && sink.searchEnded != nullptr);
  ThreadPool pool;
  const PoolStopper stopper{pool};
  Search search{storage.matrix,
                storage.matrix.size,
                simdKernels(options.kernel),
                sink,
                storage.spanWordsBefore.data(),
                storage.blockReach.data(),
                storage.columnLinks.data(),
                options.sharedLayerWords,
                pool};
  SearchEnd end = searchFrom(search, storage, options.threads);
  end.threads = pool.parts;
  end.sharedLayers = search.sharedLayers;
  sink.searchEnded(sink.context, end);
  return end;
}

}  // namespace chemins
