#include "bit_matrix.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/platform.h"

namespace chemins {

// The pages come zeroed from the system.
Pages allocatePages(std::uint64_t bytes) {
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

namespace {

// The first of the links [begin, end), rows ascending, at `row` or after it.
const Link* firstFrom(const Link* begin, const Link* end, std::int32_t row) {
  return std::lower_bound(begin, end, row, [](const Link& link, std::int32_t r) { return link.row < r; });
}

// The value at `row` among the links [begin, end), 0 when none is there.
std::int32_t valueAt(const Link* begin, const Link* end, std::int32_t row) {
  const Link* at = firstFrom(begin, end, row);
  return at != end && at->row == row ? at->value : 0;
}

}  // namespace

std::int32_t cellValue(const Matrix& matrix, std::int32_t row, std::int32_t column) {
  if (matrix.form == CellForm::Wide) {
    return wideOf(matrix, column)[row];
  }
  if (matrix.shapes[static_cast<std::size_t>(column)].linked) {
    return linkedValue(matrix, row, column);
  }
  if (bitAt(matrix, 1, row, column)) {
    return 1;
  }
  if (matrix.minusOnes && bitAt(matrix, -1, row, column)) {
    return -1;
  }
  return valueAt(listedBegin(matrix, column), listedEnd(matrix, column), row);
}

std::int32_t linkedValue(const Matrix& matrix, std::int32_t row, std::int32_t column) {
  return valueAt(linksBegin(matrix, column), linksEnd(matrix, column), row);
}

std::uint64_t linkedWord(const Matrix& matrix, std::int32_t value, std::int32_t column, std::size_t word) {
  const auto first = static_cast<std::int32_t>(word * 64);
  const Link* end = linksEnd(matrix, column);
  const Link* at = firstFrom(linksBegin(matrix, column), end, first);
  std::uint64_t bits = 0;
  for (; at != end && at->row < first + 64; ++at) {
    bits |= at->value == value ? std::uint64_t{1} << (at->row - first) : 0;
  }
  return bits;
}

}  // namespace chemins
