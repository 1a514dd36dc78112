// The adjacency matrix as a run keeps it: what the search and the check need,
// not 32 bits a cell.
//
// Cell (row, column): column i holds the links from source i, row j those
// into destination j; the k-th number of the file is cell (k mod size,
// k div size). The matrix takes one of two forms:
// - Bits, the usual one: `ones` has one bit per cell for the entries equal to
//   1, `minusOnes` (made at the first -1) one for the entries equal to -1,
//   column by column: the bit of (row, column) is bit row % 64 of word
//   column * wordsPerColumn + row / 64. Every other nonzero value is a Link of
//   `listed`, grouped by column through `listedStart`, rows ascending.
// - Wide: once the listed values would cost more than plain cells, `wide`
//   holds every cell as a 32-bit integer, column-major, and the bits and the
//   list are released.
// Blocks come zeroed from the system: a cell that no number reached is 0, and
// so is every bit past the last row of a column.
//
// `shapes` records, as cells are stored, the rows [low, high) of each column
// that hold all its nonzero cells and how many there are; `finishColumns` then
// gives each column with few nonzero cells (at most 16, or one in 1024 of its
// span) a list of them (`links`), which the search and the check walk instead
// of the span.
//
// `settledUnusable` is set as soon as a cell makes the matrix unusable
// whatever the rest holds: an entry of 2 or more, or a nonzero diagonal entry.
//
// Nothing here throws: every allocation is checked and reported as false.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace chemins {

// Zeroed memory straight from the system, so that a page costs nothing until
// it is written.
struct PageRelease {
  std::size_t bytes = 0;
  void operator()(std::uint64_t* words) const;
};
using Pages = std::unique_ptr<std::uint64_t[], PageRelease>;

// Empty when the system refuses.
Pages allocatePages(std::uint64_t bytes);

struct Link {
  std::int32_t row;
  std::int32_t value;
};

struct ColumnShape {
  std::int32_t low = 0;  // empty while low >= high
  std::int32_t high = 0;
  std::uint32_t count = 0;
  bool hasOnes = false;
  bool hasMinusOnes = false;
  bool linked = false;          // walked through its links, `count` of them
  std::uint64_t firstLink = 0;  // where they start in Matrix::links
};

enum class CellForm { Bits, Wide };

struct Matrix {
  std::int32_t size = 0;
  std::size_t wordsPerColumn = 0;
  CellForm form = CellForm::Bits;
  Pages ones;
  Pages minusOnes;
  std::vector<Link> listed;
  std::vector<std::uint64_t> listedStart;  // size + 1 offsets once a value is listed
  std::int32_t listedThrough = -1;         // offsets final up to this column's start, and its end
  std::uint64_t listedLimit = 0;
  Pages wide;
  std::vector<ColumnShape> shapes;
  std::vector<Link> links;
  bool settledUnusable = false;
  // What the reader met that the format allows but a person rarely means:
  // characters where a number should begin, numbers beyond 32 bits.
  std::uint64_t strayCharacters = 0;
  std::uint64_t saturatedNumbers = 0;
};

// Room for `size` points in the Bits form; false when it cannot be had.
bool createMatrix(Matrix& matrix, std::int32_t size);

// Has the system provide, at once, the pages of the bits of the columns from
// `first` on, about 2 MiB of them, which is much cheaper than taking a fault
// on each page as the reader first writes it. Returns the first column whose
// pages are not yet provided. Columns the reader never reaches are never
// touched.
std::int32_t providePages(Matrix& matrix, std::int32_t first);

// Stores one value read from the file at (row, column), the cells arriving in
// file order. False when the memory it needs cannot be had.
bool storeValue(Matrix& matrix, std::int32_t row, std::int32_t column, std::int32_t value);

// After the last cell read, whether the matrix is whole or not: the offsets
// of the columns after the last listed value.
void closeListed(Matrix& matrix);

// After the last cell: the links of the sparse columns. False when they
// cannot be had.
bool finishColumns(Matrix& matrix);

std::int32_t cellValue(const Matrix& matrix, std::int32_t row, std::int32_t column);

inline const std::uint64_t* onesOf(const Matrix& matrix, std::int32_t column) {
  return matrix.ones.get() + static_cast<std::size_t>(column) * matrix.wordsPerColumn;
}

inline const std::uint64_t* minusOnesOf(const Matrix& matrix, std::int32_t column) {
  return matrix.minusOnes.get() + static_cast<std::size_t>(column) * matrix.wordsPerColumn;
}

// Whether the bit of (row, column) is set in `plane`.
inline bool bitAt(const std::uint64_t* plane, const Matrix& matrix, std::int32_t row, std::int32_t column) {
  const auto at = static_cast<std::size_t>(row);
  return ((plane[static_cast<std::size_t>(column) * matrix.wordsPerColumn + at / 64] >> (at % 64)) & 1) != 0;
}

inline const std::int32_t* wideOf(const Matrix& matrix, std::int32_t column) {
  return reinterpret_cast<const std::int32_t*>(matrix.wide.get()) +
         static_cast<std::size_t>(column) * static_cast<std::size_t>(matrix.size);
}

// The listed values of a Bits column, rows ascending.
inline const Link* listedBegin(const Matrix& matrix, std::int32_t column) {
  return matrix.listedStart.empty()
             ? nullptr
             : matrix.listed.data() + matrix.listedStart[static_cast<std::size_t>(column)];
}

inline const Link* listedEnd(const Matrix& matrix, std::int32_t column) {
  return matrix.listedStart.empty()
             ? nullptr
             : matrix.listed.data() + matrix.listedStart[static_cast<std::size_t>(column) + 1];
}

inline const Link* linksBegin(const Matrix& matrix, std::int32_t column) {
  return matrix.links.data() + matrix.shapes[static_cast<std::size_t>(column)].firstLink;
}

inline const Link* linksEnd(const Matrix& matrix, std::int32_t column) {
  const ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  return matrix.links.data() + shape.firstLink + (shape.linked ? shape.count : 0);
}

// Cells arrive by ascending row within a column, so the first nonzero row
// noted is the column's lowest and the latest its highest.
inline void noteNonzeroRows(ColumnShape& shape, std::int32_t first, std::int32_t last, std::uint32_t count) {
  assert(first <= last && (shape.count == 0 || first >= shape.high));
  if (shape.count == 0) {
    shape.low = first;
  }
  shape.high = last + 1;
  shape.count += count;
}

// Calls visit(row, value) for every nonzero cell of `column`, rows ascending,
// at a cost of the column's span in words plus its nonzero cells (its span in
// cells for the Wide form).
template <class Visit>
void forEachNonzero(const Matrix& matrix, std::int32_t column, Visit&& visit) {
  const ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  if (shape.low >= shape.high) {
    return;
  }
  if (matrix.form == CellForm::Wide) {
    const std::int32_t* cells = wideOf(matrix, column);
    for (std::int32_t row = shape.low; row < shape.high; ++row) {
      if (cells[row] != 0) {
        visit(row, cells[row]);
      }
    }
    return;
  }
  const Link* listed = listedBegin(matrix, column);
  const Link* const listedStop = listedEnd(matrix, column);
  const std::uint64_t* ones = onesOf(matrix, column);
  const std::uint64_t* minus = shape.hasMinusOnes ? minusOnesOf(matrix, column) : nullptr;
  const auto lastWord = static_cast<std::size_t>(shape.high - 1) / 64;
  for (auto word = static_cast<std::size_t>(shape.low) / 64; word <= lastWord; ++word) {
    const std::uint64_t one = ones[word];
    for (std::uint64_t bits = one | (minus != nullptr ? minus[word] : 0); bits != 0; bits &= bits - 1) {
      const auto row =
          static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      for (; listed != listedStop && listed->row < row; ++listed) {
        visit(listed->row, listed->value);
      }
      visit(row, (one & bits & (~bits + 1)) != 0 ? 1 : -1);
    }
  }
  for (; listed != listedStop; ++listed) {
    visit(listed->row, listed->value);
  }
}

// Stores the 1s among the 64 consecutive cells of one column from `row` on:
// bit k of `bits` is the cell at row + k, and every set bit lies within the
// column. The reader's fast path; every other value goes through storeValue.
void storeWideOnes(Matrix& matrix, std::int32_t row, std::int32_t column, std::uint64_t bits);

inline void storeOnes(Matrix& matrix, std::int32_t row, std::int32_t column, std::uint64_t bits) {
  if (bits == 0) {
    return;
  }
  assert(row >= 0 && row + 63 - std::countl_zero(bits) < matrix.size);
  if (matrix.form == CellForm::Wide) {
    storeWideOnes(matrix, row, column, bits);
    return;
  }
  std::uint64_t* words = matrix.ones.get() + static_cast<std::size_t>(column) * matrix.wordsPerColumn;
  const auto at = static_cast<std::uint32_t>(row);
  words[at / 64] |= bits << (at % 64);
  if (at % 64 != 0 && (bits >> (64 - at % 64)) != 0) {
    words[at / 64 + 1] |= bits >> (64 - at % 64);
  }
  const auto last = row + 63 - std::countl_zero(bits);
  ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  noteNonzeroRows(shape, row + std::countr_zero(bits), last, static_cast<std::uint32_t>(std::popcount(bits)));
  shape.hasOnes = true;
  if (row <= column && column <= last && ((bits >> (column - row)) & 1) != 0) {
    matrix.settledUnusable = true;
  }
}

}  // namespace chemins
