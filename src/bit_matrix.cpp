#include "bit_matrix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace chemins {

namespace {

// A column is walked through its links when they are at most one in 1024 of
// its span, or at most 16 in all: the links then cost at most a sixteenth of
// the bits they stand for, or 128 bytes a column, and a span walked as bits
// costs at most 16 words per nonzero cell.
constexpr std::uint64_t kLinkedSpanPerLink = 1024;
constexpr std::uint32_t kFewLinks = 16;

constexpr std::size_t kProvidedBytes = std::size_t{2} << 20;

template <class T>
bool assignNoThrow(std::vector<T>& vector, std::size_t length, const T& value) {
  try {
    vector.assign(length, value);
    return true;
  } catch (const std::bad_alloc&) {
    std::vector<T>().swap(vector);
    return false;
  }
}

template <class T>
bool pushNoThrow(std::vector<T>& vector, const T& value) {
  try {
    vector.push_back(value);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::int32_t* wideCells(Matrix& matrix) { return reinterpret_cast<std::int32_t*>(matrix.wide.get()); }

std::size_t cellIndex(const Matrix& matrix, std::int32_t row, std::int32_t column) {
  return static_cast<std::size_t>(column) * static_cast<std::size_t>(matrix.size) +
         static_cast<std::size_t>(row);
}

void setBit(std::uint64_t* plane, const Matrix& matrix, std::int32_t row, std::int32_t column) {
  const auto at = static_cast<std::size_t>(row);
  plane[static_cast<std::size_t>(column) * matrix.wordsPerColumn + at / 64] |= std::uint64_t{1} << (at % 64);
}

// Every cell of the Bits form into 32-bit cells, then the bits and the list
// released. The cells arrive in file order, so later values are stored as
// they come.
bool becomeWide(Matrix& matrix) {
  const auto n = static_cast<std::uint64_t>(matrix.size);
  matrix.wide = allocatePages(n * n * sizeof(std::int32_t));
  if (!matrix.wide) {
    return false;
  }
  closeListed(matrix);
  std::int32_t* cells = wideCells(matrix);
  for (std::int32_t column = 0; column < matrix.size; ++column) {
    forEachNonzero(matrix, column, [&](std::int32_t row, std::int32_t value) {
      cells[cellIndex(matrix, row, column)] = value;
    });
  }
  matrix.form = CellForm::Wide;
  matrix.ones.reset();
  matrix.minusOnes.reset();
  std::vector<Link>().swap(matrix.listed);
  std::vector<std::uint64_t>().swap(matrix.listedStart);
  return true;
}

// A value other than 0, 1 and -1 in the Bits form. The offsets of the columns
// after this one are kept equal to the list's end, so that every column's
// range is right at any time.
bool listValue(Matrix& matrix, std::int32_t row, std::int32_t column, std::int32_t value) {
  if (matrix.listed.size() >= matrix.listedLimit) {
    if (!becomeWide(matrix)) {
      return false;
    }
    wideCells(matrix)[cellIndex(matrix, row, column)] = value;
    return true;
  }
  if (matrix.listedStart.empty() &&
      !assignNoThrow(matrix.listedStart, static_cast<std::size_t>(matrix.size) + 1, std::uint64_t{0})) {
    return false;
  }
  if (!pushNoThrow(matrix.listed, Link{row, value})) {
    return false;
  }
  const std::uint64_t at = matrix.listed.size() - 1;
  for (; matrix.listedThrough < column; ++matrix.listedThrough) {
    matrix.listedStart[static_cast<std::size_t>(matrix.listedThrough) + 1] = at;
  }
  matrix.listedStart[static_cast<std::size_t>(column) + 1] = at + 1;
  return true;
}

bool storeBitsValue(Matrix& matrix, std::int32_t row, std::int32_t column, std::int32_t value) {
  if (value == 1) {
    setBit(matrix.ones.get(), matrix, row, column);
    matrix.shapes[static_cast<std::size_t>(column)].hasOnes = true;
    return true;
  }
  if (value != -1) {
    return listValue(matrix, row, column, value);
  }
  if (!matrix.minusOnes) {
    matrix.minusOnes = allocatePages(static_cast<std::uint64_t>(matrix.size) * matrix.wordsPerColumn * 8);
    if (!matrix.minusOnes) {
      return false;
    }
  }
  setBit(matrix.minusOnes.get(), matrix, row, column);
  matrix.shapes[static_cast<std::size_t>(column)].hasMinusOnes = true;
  return true;
}

// The nonzero cells of one column, rows ascending, appended to `links`.
void appendLinks(const Matrix& matrix, std::int32_t column, std::vector<Link>& links) {
  forEachNonzero(matrix, column, [&](std::int32_t row, std::int32_t value) {
    links.push_back({row, value});
  });
}

bool linkedColumn(const ColumnShape& shape) {
  const auto span = static_cast<std::uint64_t>(shape.high - shape.low);
  return shape.count != 0 &&
         (shape.count <= kFewLinks || static_cast<std::uint64_t>(shape.count) * kLinkedSpanPerLink <= span);
}

}  // namespace

#if defined(__linux__)

// An anonymous mapping is zeroed by the kernel page by page on first touch.
Pages allocatePages(std::uint64_t bytes) {
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) {
    return Pages(nullptr, PageRelease{0});
  }
  const auto length = static_cast<std::size_t>(bytes);
  void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    return Pages(nullptr, PageRelease{0});
  }
  return Pages(static_cast<std::uint64_t*>(block), PageRelease{length});
}

void PageRelease::operator()(std::uint64_t* words) const { munmap(words, bytes); }

#else

Pages allocatePages(std::uint64_t bytes) {
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) {
    return Pages(nullptr, PageRelease{0});
  }
  void* block = std::calloc(static_cast<std::size_t>((bytes + 7) / 8), 8);
  return Pages(static_cast<std::uint64_t*>(block), PageRelease{0});
}

void PageRelease::operator()(std::uint64_t* words) const { std::free(words); }

#endif

// Pages of `plane` from column `first` to column `last`, page-aligned from the
// start of the block; an old kernel refuses, and the pages then come one fault
// at a time, as they would anyway.
void populate(std::uint64_t* plane, std::size_t columnBytes, std::int32_t first, std::int32_t last) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const std::size_t page = 4096;
  const std::size_t from = static_cast<std::size_t>(first) * columnBytes / page * page;
  const std::size_t to = static_cast<std::size_t>(last) * columnBytes;
  madvise(reinterpret_cast<char*>(plane) + from, to - from, MADV_POPULATE_WRITE);
#else
  static_cast<void>(plane), static_cast<void>(columnBytes), static_cast<void>(first), static_cast<void>(last);
#endif
}

// A plane's next pages are provided only when the columns just read used it,
// so that a matrix of -1s does not have the pages of its 1s provided for
// nothing.
std::int32_t providePages(Matrix& matrix, std::int32_t first) {
  const std::size_t columnBytes = matrix.wordsPerColumn * 8;
  const auto columns = static_cast<std::int32_t>(std::max<std::size_t>(1, kProvidedBytes / columnBytes));
  const std::int32_t last = std::min(matrix.size, first + columns);
  if (matrix.form != CellForm::Bits) {
    return last;
  }
  bool ones = first == 0;
  bool minusOnes = false;
  for (std::int32_t column = std::max(0, first - columns); column < first; ++column) {
    ones = ones || matrix.shapes[static_cast<std::size_t>(column)].hasOnes;
    minusOnes = minusOnes || matrix.shapes[static_cast<std::size_t>(column)].hasMinusOnes;
  }
  if (ones) {
    populate(matrix.ones.get(), columnBytes, first, last);
  }
  if (minusOnes && matrix.minusOnes) {
    populate(matrix.minusOnes.get(), columnBytes, first, last);
  }
  return last;
}

bool createMatrix(Matrix& matrix, std::int32_t size) {
  const auto n = static_cast<std::uint64_t>(size);
  matrix = Matrix{};
  matrix.size = size;
  matrix.wordsPerColumn = static_cast<std::size_t>((n + 63) / 64);
  matrix.listedLimit = n * n / 32;
  matrix.ones = allocatePages(n * matrix.wordsPerColumn * 8);
  return matrix.ones && assignNoThrow(matrix.shapes, static_cast<std::size_t>(n), ColumnShape{});
}

bool storeValue(Matrix& matrix, std::int32_t row, std::int32_t column, std::int32_t value) {
  if (value == 0) {
    return true;
  }
  if (value >= 2 || row == column) {
    matrix.settledUnusable = true;
  }
  noteNonzeroRows(matrix.shapes[static_cast<std::size_t>(column)], row, row, 1);
  if (matrix.form == CellForm::Wide) {
    wideCells(matrix)[cellIndex(matrix, row, column)] = value;
    return true;
  }
  return storeBitsValue(matrix, row, column, value);
}

void storeWideOnes(Matrix& matrix, std::int32_t row, std::int32_t column, std::uint64_t bits) {
  for (; bits != 0; bits &= bits - 1) {
    const std::int32_t at = row + std::countr_zero(bits);
    storeValue(matrix, at, column, 1);
  }
}

std::int32_t cellValue(const Matrix& matrix, std::int32_t row, std::int32_t column) {
  if (matrix.form == CellForm::Wide) {
    return wideOf(matrix, column)[row];
  }
  if (bitAt(matrix.ones.get(), matrix, row, column)) {
    return 1;
  }
  if (matrix.minusOnes && bitAt(matrix.minusOnes.get(), matrix, row, column)) {
    return -1;
  }
  const Link* begin = listedBegin(matrix, column);
  const Link* end = listedEnd(matrix, column);
  const Link* at =
      std::lower_bound(begin, end, row, [](const Link& link, std::int32_t r) { return link.row < r; });
  return at != end && at->row == row ? at->value : 0;
}

void closeListed(Matrix& matrix) {
  if (matrix.listedStart.empty()) {
    return;
  }
  const auto last = static_cast<std::size_t>(matrix.listedThrough) + 1;
  std::fill(matrix.listedStart.begin() + static_cast<std::ptrdiff_t>(last) + 1, matrix.listedStart.end(),
            matrix.listedStart[last]);
  matrix.listedThrough = matrix.size;
}

bool finishColumns(Matrix& matrix) {
  try {
    for (std::int32_t column = 0; column < matrix.size; ++column) {
      ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
      shape.linked = linkedColumn(shape);
      shape.firstLink = matrix.links.size();
      if (shape.linked) {
        appendLinks(matrix, column, matrix.links);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace chemins
