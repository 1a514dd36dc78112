// The adjacency matrix as a run keeps it, read-only once the reader has made
// it (matrix_builder.h builds it): what the search and the check need, not 32
// bits a cell, and bits only for the columns that need them.
//
// Cell (row, column): column i holds the links from source i, row j those
// into destination j; the k-th number of the file is cell (k mod size,
// k div size). The matrix takes one of two forms:
// - Bits, the usual one. A column that keeps bits has a slot in the planes
//   of bits: `ones` has one bit per cell for the entries equal to 1,
//   `minusOnes` (made at the first -1) one for the entries equal to -1, the
//   bit of row r being bit r % 64 of word slot * wordsPerColumn + r / 64.
//   Every other nonzero value is a Link of `listed`, grouped by column
//   through `listedStart`, rows ascending. A column with few nonzero cells (at
//   most 16, or one in 1024 of its span) is linked: it keeps only its list of
//   them (`links`). Columns without bits of their own (empty or linked) have
//   the zero slot, past every other, which is never written, so their bits
//   read as 0 everywhere.
// - Wide: once the listed values would cost more than plain cells, `wide`
//   holds every cell as a 32-bit integer, column-major, and there are no
//   planes and no listed values; the columns with few nonzero cells are
//   linked too, their links beside their cells.
// Every bit past the last row of a column is 0.
//
// `shapes` records the rows [low, high) of each column that hold all its
// nonzero cells and how many there are. The search and the check walk a
// linked column's links instead of its span, and look its cells up among
// them.
//
// The accessors below hide the form and the links: forEachNonzero visits a
// column's nonzero cells whatever they are held in, cellValue and isOne look
// one up. Only the kernels written for one form (the planes' tiles, the
// wide cells' blocks, the adds of a span of bits or of cells) read the
// planes or the cells themselves.
//
// Nothing here throws: every allocation is checked and reported as false.
#pragma once

#include <algorithm>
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
  Pages wide;
  std::vector<ColumnShape> shapes;
  std::vector<Link> links;
  std::uint32_t zeroSlot = 0;  // the slot that is never written, past every other
};

// Room for `size` points in the Bits form, with `slots` slots of bits (at
// least size + 1: one per column and the zero slot); false when it cannot be
// had.
bool createMatrix(Matrix& matrix, std::int32_t size, std::uint64_t slots = 0);

// The value of cell (row, column), whatever the form.
inline std::int32_t cellValue(const Matrix& matrix, std::int32_t row, std::int32_t column);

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
inline std::int32_t linkedValue(const Matrix& matrix, std::int32_t row, std::int32_t column);

// Word `word` of the bits of the cells equal to `value` (1, or -1 when the
// plane exists) in a linked column.
inline std::uint64_t linkedWord(const Matrix& matrix, std::int32_t value, std::int32_t column,
                                std::size_t word);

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

// The first of the links [begin, end), rows ascending, at `row` or after it.
inline const Link* firstLinkFrom(const Link* begin, const Link* end, std::int32_t row) {
  return std::lower_bound(begin, end, row, [](const Link& link, std::int32_t r) { return link.row < r; });
}

// The value at `row` among the links [begin, end), 0 when none is there.
inline std::int32_t linkValueAt(const Link* begin, const Link* end, std::int32_t row) {
  const Link* at = firstLinkFrom(begin, end, row);
  return at != end && at->row == row ? at->value : 0;
}

inline std::int32_t linkedValue(const Matrix& matrix, std::int32_t row, std::int32_t column) {
  return linkValueAt(linksBegin(matrix, column), linksEnd(matrix, column), row);
}

inline std::uint64_t linkedWord(const Matrix& matrix, std::int32_t value, std::int32_t column,
                                std::size_t word) {
  const auto first = static_cast<std::int32_t>(word * 64);
  const Link* end = linksEnd(matrix, column);
  const Link* at = firstLinkFrom(linksBegin(matrix, column), end, first);
  std::uint64_t bits = 0;
  for (; at != end && at->row < first + 64; ++at) {
    bits |= at->value == value ? std::uint64_t{1} << (at->row - first) : 0;
  }
  return bits;
}

inline std::int32_t cellValue(const Matrix& matrix, std::int32_t row, std::int32_t column) {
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
  return linkValueAt(listedBegin(matrix, column), listedEnd(matrix, column), row);
}

// The first word from `word` on, to `last` at most, with a bit set in `ones`
// or in `minus` (null when the column has no -1): the span of a column about
// to be linked is mostly words of zeros, skipped here in a loop of their own,
// a line of 8 words at a time where there are no -1s.
inline std::size_t nextWordWithBits(const std::uint64_t* ones, const std::uint64_t* minus, std::size_t word,
                                    std::size_t last) {
  if (minus == nullptr) {
    while (word + 8 <= last && (ones[word] | ones[word + 1] | ones[word + 2] | ones[word + 3] |
                                ones[word + 4] | ones[word + 5] | ones[word + 6] | ones[word + 7]) == 0) {
      word += 8;
    }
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

// Whether a column is walked through its span (its bits or its cells): not
// empty and not linked.
inline bool walkedBySpan(const ColumnShape& shape) { return !shape.linked && shape.low < shape.high; }

// Whether cell (row, column) is 1, whatever the form.
inline bool isOne(const Matrix& matrix, std::int32_t row, std::int32_t column) {
  if (matrix.form == CellForm::Wide) {
    return wideOf(matrix, column)[row] == 1;
  }
  return bitAt(matrix, 1, row, column);
}

// The cells of a column not held in its span, which are visited one at a
// time: a linked column's links, else its listed values (none in the Wide
// form, or when nothing is listed).
struct ColumnLinks {
  const Link* first;
  std::uint32_t count;
};

inline ColumnLinks linksOutsideSpan(const Matrix& matrix, std::int32_t column) {
  const ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  if (shape.linked) {
    return {linksBegin(matrix, column), shape.count};
  }
  if (matrix.listedStart.empty()) {
    return {nullptr, 0};
  }
  const Link* first = listedBegin(matrix, column);
  return {first, static_cast<std::uint32_t>(listedEnd(matrix, column) - first)};
}

// Calls words(word, bits) for every word of the span of a column that keeps
// bits, `bits` holding its cells there that are 1 (or -1 too, when
// `minusOnes`), zero words included; then cell(row, value) for each of its
// listed values. For any other column, cell(row, value) for each nonzero
// cell, rows ascending. Where a column is bits, a word of them is then
// handled at once.
template <class Words, class Cell>
void forEachNonzeroWord(const Matrix& matrix, std::int32_t column, bool minusOnes, Words&& words,
                        Cell&& cell) {
  const ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  if (!walkedBySpan(shape) || matrix.form == CellForm::Wide) {
    forEachNonzero(matrix, column, cell);
    return;
  }
  const std::uint64_t* ones = onesOf(matrix, column);
  const std::uint64_t* minus = minusOnes && shape.hasMinusOnes ? minusOnesOf(matrix, column) : nullptr;
  const auto lastWord = static_cast<std::size_t>(shape.high - 1) / 64;
  for (auto word = static_cast<std::size_t>(shape.low) / 64; word <= lastWord; ++word) {
    words(word, ones[word] | (minus != nullptr ? minus[word] : 0));
  }
  std::for_each(listedBegin(matrix, column), listedEnd(matrix, column),
                [&](const Link& link) { cell(link.row, link.value); });
}

// Calls visit(row) for every cell of `column` of the Bits form equal to
// `value` (1, or -1 when the plane exists), rows ascending.
template <class Visit>
void forEachOfValue(const Matrix& matrix, std::int32_t column, std::int32_t value, Visit&& visit) {
  const ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  if (!(value == 1 ? shape.hasOnes : shape.hasMinusOnes)) {
    return;
  }
  if (shape.linked) {
    for (const Link* link = linksBegin(matrix, column); link != linksEnd(matrix, column); ++link) {
      if (link->value == value) visit(link->row);
    }
    return;
  }
  const std::uint64_t* words = planeOf(matrix, value, column);
  for (std::int32_t base = shape.low / 64 * 64; base < shape.high; base += 64) {
    for (std::uint64_t bits = words[base / 64]; bits != 0; bits &= bits - 1) {
      visit(base + std::countr_zero(bits));
    }
  }
}

// The bits of the zero slot, which read as 0 in every row.
inline const std::uint64_t* zeroBits(const Matrix& matrix) {
  return matrix.ones.get() + std::size_t{matrix.zeroSlot} * matrix.wordsPerColumn;
}

}  // namespace chemins
