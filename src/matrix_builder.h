// The builder of the matrix (bit_matrix.h) that the readers fill as they
// read, cells in file order, column after column. Only the readers
// (matrix_file.cpp, matrix_parts.cpp) include this header: the check and the
// search see the matrix the builder made, never its slots, pages or parts.
//
// A column of the Bits form is first gathered in the open slot of the planes
// of bits. When the reader moves on to the next column, the one gathered is
// settled: a column with few nonzero cells keeps only its list of them and
// gives the slot back, cleared, to the next column; any other keeps the slot,
// and the next column opens the one after it. Slots are taken in order from
// the start of each plane, so the pages of bits in use are those of the
// columns that need them, plus one. Once the listed values would cost more
// than plain cells, every cell goes to the Wide form, and the bits and the
// lists are released; the links of its sparse columns are made at the end.
// Blocks come zeroed from the system: a cell that no number reached is 0.
//
// The pages a plane is about to be written in are had ahead, a stretch at a
// time, through the system's populate request: a shortage is then a refusal
// that the run reports, not a fault on first write that ends the process.
//
// A matrix read in parts (matrix_parts.h) gives each part a builder of its
// own, over a range of slots of the whole's planes, that may not take the
// Wide form; a column split between parts is joined into a slot one of its
// pieces had, or one its first part left clear, and settled by the same rule,
// so that it ends linked or kept as the one-thread reader leaves it.
//
// `found.settledUnusable` is set as soon as a cell makes the matrix unusable
// whatever the rest holds: an entry of 2 or more, or a nonzero diagonal
// entry. The reader keeps the rest of the findings.
//
// Nothing here throws: every allocation is checked and reported as false.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bit_matrix.h"
#include "matrix_file.h"

namespace chemins {

struct MatrixBuilder {
  Matrix graph;
  ReadFindings found;
  std::int32_t openColumn = -1;     // the column gathered in the open slot
  std::int32_t listedThrough = -1;  // offsets final up to this column's start, and its end
  std::uint64_t listedLimit = 0;
  std::uint32_t firstSlot = 0;     // where the slots of this matrix start
  std::uint32_t keptSlots = 0;     // slots held by settled columns; the next one is open
  std::uint32_t onesProvided = 0;  // slots of each plane whose pages have been had
  std::uint32_t minusOnesProvided = 0;
  bool keptOnes = true;  // whether the last column that kept its slot had 1s, -1s
  bool keptMinusOnes = false;
  bool mayWiden = true;       // false for a part, whose cells may not take the Wide form
  bool widenRefused = false;  // a part met more listed values than the whole may list
  std::int32_t firstRow = 0;  // where a part's first column starts: its first number's row
};

// A builder of the fresh `graph` (createMatrix), which it takes.
void startBuild(MatrixBuilder& builder, Matrix&& graph);

// A builder of a part of `whole` for the cells of `columns` consecutive
// columns read on their own, the first of them from row `firstRow` on: its
// columns are counted from 0, its bits go to the slots [firstSlot, firstSlot
// + columns) of the whole's planes (the whole must have its plane of -1s),
// its links and listed values are its own. A builder that read a part before
// first clears the bits it kept, so that the slots may be read into again.
// False when the memory cannot be had.
bool startPart(MatrixBuilder& part, const Matrix& whole, std::uint32_t firstSlot, std::int32_t columns,
               std::int32_t firstRow = 0);

// Settles the open column and opens `column` (the next one in file order)
// in the open slot, whose pages are had ahead as needed. False when the memory
// it needs cannot be had.
bool openColumn(MatrixBuilder& builder, std::int32_t column);

// One value read from the file at (row, column) of the open column, the
// cells arriving in file order. False when the memory it needs cannot be had.
bool storeValue(MatrixBuilder& builder, std::int32_t row, std::int32_t column, std::int32_t value);

// After the last cell read: the open column settled, the offsets of the
// columns after the last listed value, and when the matrix is `whole`, the
// links of the sparse columns of the Wide form. False when the memory it
// needs cannot be had.
bool endBuild(MatrixBuilder& builder, bool whole);

// Rows of one column that one part read: its column `column`.
struct ColumnPiece {
  const MatrixBuilder* part;
  std::int32_t column;
};

enum class PlacingStart { Ready, TooManyListed, NoMemory };

// A builder of the fresh whole `graph` (createMatrix, with its plane of -1s),
// which it takes, to place the parts in: Ready when the `listed` values
// among the parts' cells are no more than the Bits form keeps, with the
// offsets of listed values made when some part `anyListed`.
PlacingStart startPlacing(MatrixBuilder& whole, Matrix&& graph, std::uint64_t listed, bool anyListed);

// Room for `links` links in the whole, the links its parts made, had at once
// rather than as the columns are placed: each growth would copy them all
// again into pages never touched. False when the memory cannot be had.
bool reserveLinks(MatrixBuilder& whole, std::size_t links);

// The `used` cells of `part`, the first of them cell `firstCell` of the
// whole, placed column by column, rows ascending: a column the part read
// all of copied as it is, the pieces of the others gathered in `pending`
// until the part that ends them, and then settled as the one-thread reader
// settles a column, either linked or kept in one slot, that of the first
// piece that kept one or else one the first piece's part left clear; the
// bits of the other pieces are moved into it and their slots cleared. A
// column's listed values follow those of the columns before it. False when
// the memory cannot be had.
bool placePart(MatrixBuilder& whole, const MatrixBuilder& part, std::uint64_t firstCell, std::uint64_t used,
               std::vector<ColumnPiece>& pending);

// After the last column placed: the offsets closed, the plane of -1s
// released when no column has one, every cell counted as read, and whether
// a cell makes the matrix unusable, which the parts could not settle without
// knowing their columns.
void endPlacing(MatrixBuilder& whole);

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

// storeOnes in the Wide form, one cell at a time.
void storeWideOnes(MatrixBuilder& builder, std::int32_t row, std::int32_t column, std::uint64_t bits);

// The 1s among the 64 consecutive cells of the open column from `row` on:
// bit k of `bits` is the cell at row + k, and every set bit lies within the
// column. The reader's fast path; every other value goes through storeValue.
inline void storeOnes(MatrixBuilder& builder, std::int32_t row, std::int32_t column, std::uint64_t bits) {
  if (bits == 0) {
    return;
  }
  Matrix& matrix = builder.graph;
  assert(row >= 0 && row + 63 - std::countl_zero(bits) < matrix.size);
  if (matrix.form == CellForm::Wide) {
    storeWideOnes(builder, row, column, bits);
    return;
  }
  assert(column == builder.openColumn);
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
    builder.found.settledUnusable = true;
  }
}

// A -1 read at (row, column) of the open column, off the diagonal, set
// straight into the plane of -1s when its slot's pages are already had, as
// storeValue would; every other case goes through storeValue. False when the
// memory it needs cannot be had.
inline bool storeMinusOne(MatrixBuilder& builder, std::int32_t row, std::int32_t column) {
  Matrix& matrix = builder.graph;
  if (matrix.form != CellForm::Bits || !matrix.minusOnes || builder.keptSlots >= builder.minusOnesProvided ||
      row == column) {
    return storeValue(builder, row, column, -1);
  }
  ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  noteNonzeroRows(shape, row, row, 1);
  const auto at = static_cast<std::size_t>(row);
  matrix.minusOnes.get()[slotWord(matrix, column) + at / 64] |= std::uint64_t{1} << (at % 64);
  shape.hasMinusOnes = true;
  return true;
}

// The words of the open column's 1s in the Bits form.
inline std::uint64_t* openOnes(MatrixBuilder& builder, std::int32_t column) {
  assert(column == builder.openColumn && builder.graph.form == CellForm::Bits);
  return builder.graph.ones.get() + slotWord(builder.graph, column);
}

// The shape of the open column of the Bits form once `count` 1s, the first at
// row `first` and the last at row `last`, are in its words, cells arriving in
// file order: the diagonal cell, if among them, is read back from the words.
inline void noteOnes(MatrixBuilder& builder, std::int32_t column, std::int32_t first, std::int32_t last,
                     std::uint32_t count) {
  assert(count != 0 && last < builder.graph.size);
  ColumnShape& shape = builder.graph.shapes[static_cast<std::size_t>(column)];
  noteNonzeroRows(shape, first, last, count);
  shape.hasOnes = true;
  const auto diagonal = static_cast<std::uint32_t>(column);
  if (first <= column && column <= last &&
      ((openOnes(builder, column)[diagonal / 64] >> (diagonal % 64)) & 1) != 0) {
    builder.found.settledUnusable = true;
  }
}

}  // namespace chemins
