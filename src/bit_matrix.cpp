/*
 * Takes zeroed pages from the platform layer under an owner that remembers their length, and lays
 * out a matrix whose columns all start empty, sharing the zero slot.
 */
#include "bit_matrix.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/platform.h"

namespace chemins {

// The pages come zeroed from the system.
Pages allocatePages(std::uint64_t bytes) {
  // Zero bytes count as a refusal, so createMatrix gives false for size 0, whose columns have no
  // words.
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) {
    return Pages(nullptr, PageRelease{0});
  }
  const auto length = static_cast<std::size_t>(bytes);
  void* block = platform::reservePages(length);
  return Pages(static_cast<std::uint64_t*>(block), PageRelease{block == nullptr ? 0 : length});
}

void PageRelease::operator()(std::uint64_t* words) const {
  if (!borrowed) {
    platform::releasePages(words, bytes);
  }
}

bool createMatrix(Matrix& matrix, std::int32_t size, std::uint64_t slots) {
  const auto n = static_cast<std::uint64_t>(size);
  matrix = Matrix{};
  if (std::max(slots, n + 1) > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  matrix.size = size;
  matrix.wordsPerColumn = static_cast<std::size_t>((n + 63) / 64);
  // Must precede planeBytes, which reads it and wordsPerColumn: size 100 with slots 0 gives 2
  // words, zero slot 100 and 101 * 2 * 8 = 1616 bytes.
  matrix.zeroSlot = static_cast<std::uint32_t>(std::max(slots, n + 1) - 1);
  matrix.ones = allocatePages(planeBytes(matrix));
  if (!matrix.ones) {
    return false;
  }
  ColumnShape empty;
  empty.slot = matrix.zeroSlot;
  try {
    matrix.shapes.assign(static_cast<std::size_t>(n), empty);
  } catch (const std::bad_alloc&) {
    std::vector<ColumnShape>().swap(matrix.shapes);
    return false;
  }
  return true;
}

}  // namespace chemins
