// The storage of one run: the matrix and the search's lists, all had once,
// before the first layer, so that nothing is allocated once the layers begin
// but the matrix's own parts.
//
// Invariants:
// - The count vectors and the mark words have room for every row of a
//   column's last word of bits (a multiple of 64 entries), so that the search
//   may add whole words of a column; the entries past the last point stay 0.
// - The counts have kCountsSlack entries more, so that the search can start
//   them on a cache line.
// - The lists of marked points and the queue have the capacity of every
//   point: pushing onto them never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bit_matrix.h"

namespace chemins {

constexpr std::size_t kCountsSlack = 16;

struct RowRange {
  std::int32_t low;
  std::int32_t high;
};

struct WorkingStorage {
  Matrix matrix;
  std::vector<std::int32_t> evenCounts;
  std::vector<std::int32_t> oddCounts;
  std::vector<std::uint64_t> evenMarkWords;  // bit k set when point k is marked
  std::vector<std::uint64_t> oddMarkWords;
  std::vector<std::int32_t> evenMarked;  // the same points, ascending
  std::vector<std::int32_t> oddMarked;
  std::vector<std::int32_t> queue;             // the walk that tells whether the last point can be reached
  std::vector<std::uint64_t> seenWords;        // bit k: point k queued
  std::vector<std::uint64_t> spanWordsBefore;  // size + 1 sums: the work of the spans of the columns before
  std::vector<RowRange> blockReach;            // per 64 columns: the rows their nonzero cells lie in
  std::vector<ColumnLinks> columnLinks;        // per column, once the matrix is read whole
};

// Creates the storage for `size` points (at least 1); false when it cannot be
// had, and the matrix is then released.
bool createStorage(WorkingStorage& storage, std::int32_t size);

}  // namespace chemins
