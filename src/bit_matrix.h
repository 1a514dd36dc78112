// The adjacency matrix as a run keeps it: what the search and the check need,
// not 32 bits a cell, and bits only for the columns that need them.
//
// Cell (row, column): column i holds the links from source i, row j those
// into destination j; the k-th number of the file is cell (k mod size,
// k div size). The matrix takes one of two forms:
// - Bits, the usual one. Each column is first gathered in the open slot of
//   the planes of bits: `ones` has one bit per cell for the entries equal to
//   1, `minusOnes` (made at the first -1) one for the entries equal to -1,
//   the bit of row r being bit r % 64 of word slot * wordsPerColumn + r / 64.
//   Every other nonzero value is a Link of `listed`, grouped by column
//   through `listedStart`, rows ascending. When the reader moves on to the
//   next column, the one gathered is settled: a column with few nonzero cells
//   (at most 16, or one in 1024 of its span) keeps only its list of them
//   (`links`) and gives the slot back, cleared, to the next column; any other
//   keeps the slot, and the next column opens the one after it. Columns
//   without bits of their own (empty or linked) have the slot past the last
//   point's, which is never written, so their bits read as 0 everywhere.
//   Slots are taken in order from the start of each plane, so the pages of
//   bits in use are those of the columns that need them, plus one.
//   A matrix read in parts (matrix_parts.h) gives each part a range of slots
//   of its own; a column split between parts is joined into a slot one of
//   its pieces had, or one its first part left clear, and settled by the
//   same rule, so that it ends linked or kept as the one-thread reader
//   leaves it.
// - Wide: once the listed values would cost more than plain cells, `wide`
//   holds every cell as a 32-bit integer, column-major, and the bits and the
//   lists are released; the links of the columns with few nonzero cells are
//   then made by `finishColumns`.
// Blocks come zeroed from the system: a cell that no number reached is 0, and
// so is every bit past the last row of a column.
//
// `shapes` records, as cells are stored, the rows [low, high) of each column
// that hold all its nonzero cells and how many there are. The search and the
// check walk a linked column's links instead of its span, and look its cells
// up among them.
//
// `settledUnusable` is set as soon as a cell makes the matrix unusable
// whatever the rest holds: an entry of 2 or more, or a nonzero diagonal entry.
//
// The pages a plane is about to be written in are had ahead, a stretch at a
// time, through the system's populate request: a shortage is then a refusal
// that the run reports, not a fault on first write that ends the process.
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
// Borrowed pages (a part of a matrix read in parts writes into the planes of
// the whole) are not released.
struct PageRelease {
  std::size_t bytes = 0;
  bool borrowed = false;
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
  std::uint32_t slot = 0;       // where its bits are in the planes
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
  std::int32_t openColumn = -1;    // the column gathered in the open slot
  std::uint32_t firstSlot = 0;     // where the slots of this matrix start
  std::uint32_t keptSlots = 0;     // slots held by settled columns; the next one is open
  std::uint32_t zeroSlot = 0;      // the slot that is never written, past every other
  std::uint32_t onesProvided = 0;  // slots of each plane whose pages have been had
  std::uint32_t minusOnesProvided = 0;
  bool keptOnes = true;  // whether the last column that kept its slot had 1s, -1s
  bool keptMinusOnes = false;
  bool settledUnusable = false;
  bool mayWiden = true;           // false for a part, whose cells may not take the Wide form
  bool widenRefused = false;      // a part met more listed values than the whole may list
  std::int32_t firstRow = 0;      // where a part's first column starts: its first number's row
  std::uint64_t cellsRead = 0;    // the numbers the reader took
  std::uint32_t partsPlaced = 0;  // the parts read by several threads, 0 when one read it all
  // What the reader met that the format allows but a person rarely means:
  // characters where a number should begin, numbers beyond 32 bits.
  std::uint64_t strayCharacters = 0;
  std::uint64_t saturatedNumbers = 0;
  std::uint64_t firstIrregular = UINT64_MAX;  // the number of the first of them, from 0
};

// Room for `size` points in the Bits form, with `slots` slots of bits (at
// least size + 1: one per column and the zero slot); false when it cannot be
// had.
bool createMatrix(Matrix& matrix, std::int32_t size, std::uint64_t slots = 0);

// A part of `whole` for the cells of `columns` consecutive columns read on
// their own, the first of them from row `firstRow` on: its columns are counted
// from 0, its bits go to the slots [firstSlot, firstSlot + columns) of the
// whole's planes (the whole must have its plane of -1s), its links and listed
// values are its own. False when the memory cannot be had.
bool createPart(Matrix& part, const Matrix& whole, std::uint32_t firstSlot, std::int32_t columns,
                std::int32_t firstRow = 0);

// The bits a part kept in its slots cleared, so that the slots may be read
// into again.
void clearPartBits(Matrix& part);

// Rows of one column that one part read: its column `column`.
struct ColumnPiece {
  const Matrix* part;
  std::int32_t column;
};

// Column `column` of `whole` (in the Bits form, with its plane of -1s) from
// the pieces of it that consecutive parts read, rows ascending: settled as the
// one-thread reader settles a column, either linked, its links appended to
// whole.links, or kept in one slot, that of the first piece that kept one or
// else `freeSlot`, clear and unused; the bits of the other pieces are moved
// into it and their slots cleared. The listed values stay the caller's.
// False when the memory cannot be had.
bool joinPieces(Matrix& whole, std::int32_t column, const ColumnPiece* pieces, std::size_t count,
                std::uint32_t freeSlot);

// Settles the open column and opens `column` (the next one in file order)
// in the open slot, whose pages are had ahead as needed. False when the memory
// it needs cannot be had.
bool openColumn(Matrix& matrix, std::int32_t column);

// Stores one value read from the file at (row, column) of the open column,
// the cells arriving in file order. False when the memory it needs cannot be
// had.
bool storeValue(Matrix& matrix, std::int32_t row, std::int32_t column, std::int32_t value);

// After the last cell read, whether the matrix is whole or not: the open
// column settled and the offsets of the columns after the last listed value.
// False when the memory it needs cannot be had.
bool closeColumns(Matrix& matrix);

// After the last cell: the links of the sparse columns of the Wide form.
// False when they cannot be had.
bool finishColumns(Matrix& matrix);

std::int32_t cellValue(const Matrix& matrix, std::int32_t row, std::int32_t column);

// The bytes of a plane: every slot and the zero slot.
inline std::uint64_t planeBytes(const Matrix& matrix) {
  return (static_cast<std::uint64_t>(matrix.zeroSlot) + 1) * matrix.wordsPerColumn * 8;
}

inline std::size_t slotWord(const Matrix& matrix, std::int32_t column) {
  return static_cast<std::size_t>(matrix.shapes[static_cast<std::size_t>(column)].slot) *
         matrix.wordsPerColumn;
}

// The bits of a column of the Bits form, in the plane of its 1s or of its -1s
// (which must exist); all 0 for a linked or empty column.
inline const std::uint64_t* onesOf(const Matrix& matrix, std::int32_t column) {
  return matrix.ones.get() + slotWord(matrix, column);
}

inline const std::uint64_t* minusOnesOf(const Matrix& matrix, std::int32_t column) {
  return matrix.minusOnes.get() + slotWord(matrix, column);
}

inline const std::uint64_t* planeOf(const Matrix& matrix, std::int32_t value, std::int32_t column) {
  return value == 1 ? onesOf(matrix, column) : minusOnesOf(matrix, column);
}

// The value at `row` of a linked column.
std::int32_t linkedValue(const Matrix& matrix, std::int32_t row, std::int32_t column);

// Word `word` of the bits of the cells equal to `value` (1, or -1 when the
// plane exists) in a linked column.
std::uint64_t linkedWord(const Matrix& matrix, std::int32_t value, std::int32_t column, std::size_t word);

// The same in any column of the Bits form.
inline std::uint64_t valueWord(const Matrix& matrix, std::int32_t value, std::int32_t column,
                               std::size_t word) {
  return matrix.shapes[static_cast<std::size_t>(column)].linked ? linkedWord(matrix, value, column, word)
                                                                : planeOf(matrix, value, column)[word];
}

// Whether cell (row, column) of the Bits form equals `value` (1, or -1 when
// the plane exists).
inline bool bitAt(const Matrix& matrix, std::int32_t value, std::int32_t row, std::int32_t column) {
  if (matrix.shapes[static_cast<std::size_t>(column)].linked) {
    return linkedValue(matrix, row, column) == value;
  }
  const auto at = static_cast<std::size_t>(row);
  return ((planeOf(matrix, value, column)[at / 64] >> (at % 64)) & 1) != 0;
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

// The set bits of `bits`, counted in a few plain operations: a build for
// every x86-64, which may lack the instruction, turns std::popcount into a
// library call, a cost the reader saw (each 32 cells it reads are counted).
inline std::uint32_t countOnes(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<std::uint32_t>((bits * 0x0101010101010101) >> 56);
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

// The first word from `word` on, to `last` at most, with a bit set in `ones`
// or in `minus` (null when the column has no -1): the span of a column about
// to be linked is mostly words of zeros, skipped here in a loop of their own.
inline std::size_t nextWordWithBits(const std::uint64_t* ones, const std::uint64_t* minus, std::size_t word,
                                    std::size_t last) {
  if (minus == nullptr) {
    while (word <= last && ones[word] == 0) ++word;
  } else {
    while (word <= last && (ones[word] | minus[word]) == 0) ++word;
  }
  return word;
}

// forEachNonzero for a column of the Bits form that keeps its bits: the
// listed values merged, by row, with the bits of both planes.
template <class Visit>
void forEachNonzeroOfBits(const Matrix& matrix, std::int32_t column, const ColumnShape& shape,
                          Visit&& visit) {
  const Link* listed = listedBegin(matrix, column);
  const Link* const listedStop = listedEnd(matrix, column);
  const std::uint64_t* ones = onesOf(matrix, column);
  const std::uint64_t* minus = shape.hasMinusOnes ? minusOnesOf(matrix, column) : nullptr;
  const auto lastWord = static_cast<std::size_t>(shape.high - 1) / 64;
  for (auto word = nextWordWithBits(ones, minus, static_cast<std::size_t>(shape.low) / 64, lastWord);
       word <= lastWord; word = nextWordWithBits(ones, minus, word + 1, lastWord)) {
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

// Calls visit(row, value) for every nonzero cell of `column`, rows ascending,
// at a cost of its links for a linked column, else of the column's span in
// words plus its nonzero cells (its span in cells for the Wide form).
template <class Visit>
void forEachNonzero(const Matrix& matrix, std::int32_t column, Visit&& visit) {
  const ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  if (shape.low >= shape.high) {
    return;
  }
  if (shape.linked) {
    for (const Link* link = linksBegin(matrix, column); link != linksEnd(matrix, column); ++link) {
      visit(link->row, link->value);
    }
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
  forEachNonzeroOfBits(matrix, column, shape, visit);
}

// Stores the 1s among the 64 consecutive cells of the open column from `row` on:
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
  assert(column == matrix.openColumn);
  std::uint64_t* words = matrix.ones.get() + slotWord(matrix, column);
  const auto at = static_cast<std::uint32_t>(row);
  words[at / 64] |= bits << (at % 64);
  if (at % 64 != 0 && (bits >> (64 - at % 64)) != 0) {
    words[at / 64 + 1] |= bits >> (64 - at % 64);
  }
  const auto last = row + 63 - std::countl_zero(bits);
  ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  noteNonzeroRows(shape, row + std::countr_zero(bits), last, countOnes(bits));
  shape.hasOnes = true;
  if (row <= column && column <= last && ((bits >> (column - row)) & 1) != 0) {
    matrix.settledUnusable = true;
  }
}

}  // namespace chemins
