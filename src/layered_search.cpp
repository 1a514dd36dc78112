#include "layered_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "edge_report.h"

namespace chemins {

namespace {

constexpr std::int32_t kFirstCeiling = 100000;
constexpr std::int32_t kCeiling = 1000000;

struct Link {
  std::int32_t row;
  std::int32_t value;
};

// The nonzero cells of each column, rows ascending. Empty `start` means the
// matrix was too dense for the list to pay off; the columns are read instead.
struct SparseColumns {
  std::vector<std::size_t> start;
  std::vector<Link> links;
};

// One side of the search: the counts of one parity, its marks, the marked
// points in ascending order, and the range [low, high) outside which every
// count is 0, so that the passes over the counts grow with the walks instead
// of costing the whole size at every layer.
struct Side {
  std::int32_t* counts;
  std::int32_t* marks;
  std::vector<std::int32_t>& marked;
  std::int32_t low = 0;
  std::int32_t high = 0;
};

struct Search {
  RunState& state;
  std::int32_t size;
  SparseColumns columns;
};

// Turns the reader's ascending cell indices into per-column links, then
// releases them; a later search would read the columns instead.
SparseColumns linksOfNotedCells(RunState& state) {
  std::vector<std::uint64_t>& noted = state.storage.nonzero.cells;
  const auto n = static_cast<std::uint64_t>(state.size);
  SparseColumns columns;
  columns.start.reserve(static_cast<std::size_t>(n) + 1);
  columns.links.reserve(noted.size());
  std::uint64_t column = 0;
  columns.start.push_back(0);
  for (const std::uint64_t cell : noted) {
    for (; cell >= (column + 1) * n; ++column) {
      columns.start.push_back(columns.links.size());
    }
    columns.links.push_back({static_cast<std::int32_t>(cell - column * n), state.storage.matrix[cell]});
  }
  for (; column < n; ++column) {
    columns.start.push_back(columns.links.size());
  }
  std::vector<std::uint64_t>().swap(noted);
  state.storage.nonzero.listing = NonzeroCells::Listing::NotListed;
  return columns;
}

// The list only when the reader made one; without it the columns are read.
SparseColumns sparseColumns(RunState& state) {
  if (state.storage.nonzero.listing == NonzeroCells::Listing::Listed) {
    return linksOfNotedCells(state);
  }
  return SparseColumns{};
}

bool isSparse(const Search& search) { return !search.columns.start.empty(); }

const Link* linksBegin(const Search& search, std::int32_t column) {
  return search.columns.links.data() + search.columns.start[static_cast<std::size_t>(column)];
}

const Link* linksEnd(const Search& search, std::int32_t column) {
  return search.columns.links.data() + search.columns.start[static_cast<std::size_t>(column) + 1];
}

// What it costs to look along the column of `point` for its sources, in
// lookups of one marked source each: its links, or for a dense matrix the
// whole column, which is read in order and so counts for less than the
// scattered lookups of the marked sources.
std::size_t columnCost(const Search& search, std::int32_t point) {
  if (!isSparse(search)) {
    return static_cast<std::size_t>(search.size) / 8;
  }
  return static_cast<std::size_t>(linksEnd(search, point) - linksBegin(search, point));
}

void visitNeighbours(const Search& search, std::int32_t point, std::vector<char>& seen,
                     std::vector<std::int32_t>& queue) {
  auto visit = [&](std::int32_t next) {
    if (!seen[static_cast<std::size_t>(next)]) {
      seen[static_cast<std::size_t>(next)] = 1;
      queue.push_back(next);
    }
  };
  if (isSparse(search)) {
    std::for_each(linksBegin(search, point), linksEnd(search, point),
                  [&](const Link& link) { visit(link.row); });
    return;
  }
  const std::int32_t* cells = columnOf(search.state, point);
  for (std::int32_t row = 0; row < search.size; ++row) {
    if (cells[row] != 0) {
      visit(row);
    }
  }
}

// Whether a walk of one step or more along nonzero entries leads from point 1
// to the last point. Point 1 itself counts only when some walk comes back to
// it, which is what makes a single point unreachable.
bool reachesLastPoint(const Search& search) {
  const auto last = static_cast<std::size_t>(search.size) - 1;
  std::vector<char> seen(last + 1, 0);
  std::vector<std::int32_t> queue;
  queue.reserve(last + 1);
  visitNeighbours(search, 0, seen, queue);
  for (std::size_t head = 0; head < queue.size() && !seen[last]; ++head) {
    visitNeighbours(search, queue[head], seen, queue);
  }
  return seen[last] != 0;
}

// The inner loop of a dense layer. Built twice on x86-64, the AVX2 version
// picked at load time where the processor has it: it multiplies eight 32-bit
// lanes at once, where SSE2 has no 32-bit multiply at all.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("avx2", "default")]]
#endif
void addScaledColumn(std::int32_t* to, const std::int32_t* column, std::uint32_t factor, std::int32_t size) {
  for (std::int32_t row = 0; row < size; ++row) {
    to[row] = static_cast<std::int32_t>(static_cast<std::uint32_t>(to[row]) +
                                        factor * static_cast<std::uint32_t>(column[row]));
  }
}

void addScaledLinks(std::int32_t* to, const Link* link, const Link* end, std::uint32_t factor) {
  for (; link != end; ++link) {
    auto& count = to[link->row];
    count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) +
                                      factor * static_cast<std::uint32_t>(link->value));
  }
}

// to = matrix x from, modulo 2^32, as a sum of the columns of the sources whose
// count is nonzero. A column's links run by ascending row, so its first and
// last give the range it can touch.
void multiply(const Search& search, const Side& from, Side& to) {
  std::fill(to.counts + to.low, to.counts + to.high, 0);
  to.low = isSparse(search) ? search.size : 0;
  to.high = isSparse(search) ? 0 : search.size;
  for (std::int32_t source = from.low; source < from.high; ++source) {
    const auto factor = static_cast<std::uint32_t>(from.counts[source]);
    if (factor == 0) {
      continue;
    }
    if (!isSparse(search)) {
      addScaledColumn(to.counts, columnOf(search.state, source), factor, search.size);
    } else if (linksBegin(search, source) != linksEnd(search, source)) {
      addScaledLinks(to.counts, linksBegin(search, source), linksEnd(search, source), factor);
      to.low = std::min(to.low, linksBegin(search, source)->row);
      to.high = std::max(to.high, (linksEnd(search, source) - 1)->row + 1);
    }
  }
  to.low = std::min(to.low, to.high);
}

// The smallest count strictly between 0 and the ceiling, or the ceiling.
std::int32_t threshold(const std::int32_t* counts, std::int32_t begin, std::int32_t end,
                       std::int32_t ceiling) {
  std::int32_t lowest = ceiling;
  for (std::int32_t point = begin; point < end; ++point) {
    lowest = std::min(lowest, counts[point] > 0 ? counts[point] : ceiling);
  }
  return lowest;
}

// The first point from `begin` on whose count is `value`, or `end`. Marked
// points are few, so the counts are compared four at a time.
std::int32_t nextEqual(const std::int32_t* counts, std::int32_t begin, std::int32_t end, std::int32_t value) {
  std::int32_t point = begin;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi32(value);
  for (; point + 4 <= end; point += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + point));
    const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
    if (equal != 0) {
      return point + std::countr_zero(static_cast<unsigned>(equal));
    }
  }
#endif
  while (point < end && counts[point] != value) {
    ++point;
  }
  return point;
}

// Reports, by ascending source, the edges of value 1 into `destination` from
// the points marked on `from`, leaving out sources below `first`.
void reportInto(const Search& search, const Side& from, std::int32_t destination, std::int32_t first) {
  RunState& state = search.state;
  if (from.marked.size() <= columnCost(search, destination)) {
    for (const std::int32_t source : from.marked) {
      if (source >= first && cellAt(state, destination, source) == 1) {
        reportEdge(state, source, destination);
      }
    }
  } else if (isSparse(search)) {
    for (const Link* link = linksBegin(search, destination); link != linksEnd(search, destination); ++link) {
      if (link->row >= first && link->value == 1 && from.marks[link->row] == 1) {
        reportEdge(state, link->row, destination);
      }
    }
  } else {
    const std::int32_t* cells = columnOf(state, destination);
    for (std::int32_t source = first; source < search.size; ++source) {
      if (cells[source] == 1 && from.marks[source] == 1) {
        reportEdge(state, source, destination);
      }
    }
  }
}

// One layer: the counts of `to` from those of `from`, the marks of `to`, the
// edges from the marks of `from` into them, and the line's end.
void runLayer(Search& search, const Side& from, Side& to, std::int32_t first, std::int32_t ceiling) {
  for (const std::int32_t point : to.marked) {
    to.marks[point] = 0;
  }
  to.marked.clear();
  multiply(search, from, to);
  const std::int32_t begin = std::max(first, to.low);
  const std::int32_t lowest = threshold(to.counts, begin, to.high, ceiling);
  for (std::int32_t point = nextEqual(to.counts, begin, to.high, lowest); point < to.high;
       point = nextEqual(to.counts, point + 1, to.high, lowest)) {
    to.marks[point] = 1;
    to.marked.push_back(point);
    reportInto(search, from, point, first);
  }
  endLayer(search.state);
}

// Whether the search stops after `layers` layers, `side` holding the latest
// counts; prints the final message when the last point can never be reached.
bool searchEnds(Search& search, const Side& side, std::int64_t layers, SearchEnd& end) {
  const std::int32_t* counts = side.counts;
  end.layers = layers;
  if (counts[search.size - 1] != 0) {
    return true;
  }
  if (layers >= search.size - 1 ||
      std::all_of(counts + side.low, counts + side.high, [](std::int32_t c) { return c == 0; })) {
    reportNeverReached(search.state);
    end.kind = SearchEnd::Kind::NeverReached;
    return true;
  }
  return false;
}

// A side whose counts and marks are all 0, with room to mark every point.
Side clearedSide(std::vector<std::int32_t>& counts, std::vector<std::int32_t>& marks,
                 std::vector<std::int32_t>& marked) {
  std::fill(counts.begin(), counts.end(), 0);
  std::fill(marks.begin(), marks.end(), 0);
  marked.clear();
  marked.reserve(counts.size());
  return Side{counts.data(), marks.data(), marked};
}

// Odd layers take point 1 in and use the first ceiling once; even layers
// leave point 1 out. A lost output ends the search at the layer's end: what
// follows could not be seen.
SearchEnd runCycles(Search& search, Side& even, Side& odd) {
  SearchEnd end;
  std::int32_t oddCeiling = kFirstCeiling;
  for (std::int64_t layers = 1;; layers += 2) {
    runLayer(search, even, odd, 0, oddCeiling);
    if (searchEnds(search, odd, layers, end) || search.state.out.failed) {
      return end;
    }
    oddCeiling = kCeiling;
    runLayer(search, odd, even, 1, kCeiling);
    if (searchEnds(search, even, layers + 1, end) || search.state.out.failed) {
      return end;
    }
  }
}

}  // namespace

SearchEnd searchLayers(RunState& state) {
  WorkingStorage& storage = state.storage;
  Search search{state, state.size, sparseColumns(state)};
  if (!reachesLastPoint(search)) {
    reportUnreachable(state);
    return SearchEnd{SearchEnd::Kind::Unreachable, 0};
  }
  std::vector<std::int32_t> evenMarked;
  std::vector<std::int32_t> oddMarked;
  Side even = clearedSide(storage.evenCounts, storage.evenMarks, evenMarked);
  Side odd = clearedSide(storage.oddCounts, storage.oddMarks, oddMarked);
  // Point 1 has the one walk of no step, which makes it the one marked point.
  even.counts[0] = 1;
  even.high = 1;
  even.marks[0] = 1;
  evenMarked.push_back(0);
  return runCycles(search, even, odd);
}

}  // namespace chemins
