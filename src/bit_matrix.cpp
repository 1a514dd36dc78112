#include "bit_matrix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/platform.h"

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
  plane[slotWord(matrix, column) + at / 64] |= std::uint64_t{1} << (at % 64);
}

std::uint32_t zeroSlot(const Matrix& matrix) { return matrix.zeroSlot; }

// Asks the system for the pages of [begin, end) of a block at once: much
// cheaper than a fault on each page as it is first written, and a shortage
// shows here. False only when the system has not the memory; a kernel without
// the request leaves the pages to come one fault at a time.
bool provide(void* block, std::size_t begin, std::size_t end) {
  return platform::providePages(block, begin, end);
}

bool linkedColumn(const ColumnShape& shape) {
  const auto span = static_cast<std::uint64_t>(shape.high - shape.low);
  return shape.count != 0 &&
         (shape.count <= kFewLinks || static_cast<std::uint64_t>(shape.count) * kLinkedSpanPerLink <= span);
}

// The listed offsets made final through the end of `column`: the columns
// after the last listed value hold none.
void closeListedThrough(Matrix& matrix, std::int32_t column) {
  if (matrix.listedStart.empty() || column <= matrix.listedThrough) {
    return;
  }
  const auto through = static_cast<std::size_t>(matrix.listedThrough + 1);
  const auto last = static_cast<std::size_t>(column) + 1;
  std::fill(matrix.listedStart.begin() + static_cast<std::ptrdiff_t>(through) + 1,
            matrix.listedStart.begin() + static_cast<std::ptrdiff_t>(last) + 1, matrix.listedStart[through]);
  matrix.listedThrough = column;
}

// Has the pages of the open slot of `plane` and a stretch after it, when the
// open slot lies beyond those already had: as many slots as are kept so far,
// up to about 2 MiB, so that a matrix whose columns give their slot back has
// the pages of one. A plane is provided ahead only while the last column that
// kept its slot used it, so that a matrix of -1s does not have the pages of
// its 1s provided for nothing.
bool provideSlots(Matrix& matrix, std::uint64_t* plane, std::uint32_t& provided) {
  if (matrix.keptSlots < provided) {
    return true;
  }
  const std::size_t columnBytes = matrix.wordsPerColumn * 8;
  const auto stretch = static_cast<std::uint32_t>(std::clamp<std::size_t>(
      matrix.keptSlots - matrix.firstSlot, 1, std::max<std::size_t>(1, kProvidedBytes / columnBytes)));
  const std::uint32_t end = std::min(zeroSlot(matrix), matrix.keptSlots + stretch);
  const bool had = provide(plane, matrix.keptSlots * columnBytes, end * columnBytes);
  provided = end;
  return had;
}

// The nonzero cells of one column, rows ascending, appended to `links`.
void appendLinks(Matrix& matrix, std::int32_t column) {
  forEachNonzero(matrix, column, [&](std::int32_t row, std::int32_t value) {
    matrix.links.push_back({row, value});
  });
}

void clearWords(std::uint64_t* words, const ColumnShape& shape) {
  std::fill(words + shape.low / 64, words + (shape.high - 1) / 64 + 1, 0);
}

// The words of a kept column's span, in both planes, cleared.
void clearKept(Matrix& matrix, const ColumnShape& shape) {
  const std::size_t at = shape.slot * matrix.wordsPerColumn;
  clearWords(matrix.ones.get() + at, shape);
  if (shape.hasMinusOnes) {
    clearWords(matrix.minusOnes.get() + at, shape);
  }
}

// The open column of the Bits form, now whole: either it keeps its slot, or
// its links are made and the slot, cleared, is left open for the next column.
bool settleColumn(Matrix& matrix) {
  const std::int32_t column = matrix.openColumn;
  ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  if (matrix.form == CellForm::Wide) {
    return true;
  }
  closeListedThrough(matrix, column);
  shape.firstLink = matrix.links.size();
  if (shape.count == 0) {
    shape.slot = zeroSlot(matrix);
    return true;
  }
  if (!linkedColumn(shape)) {
    ++matrix.keptSlots;
    matrix.keptOnes = shape.hasOnes;
    matrix.keptMinusOnes = shape.hasMinusOnes;
    return true;
  }
  try {
    appendLinks(matrix, column);
  } catch (const std::bad_alloc&) {
    return false;
  }
  clearKept(matrix, shape);
  shape.linked = true;
  shape.slot = zeroSlot(matrix);
  return true;
}

// Every cell of the Bits form into 32-bit cells, then the bits and the list
// released. The cells arrive in file order, so later values are stored as
// they come.
bool becomeWide(Matrix& matrix) {
  const auto n = static_cast<std::uint64_t>(matrix.size);
  const std::uint64_t bytes = n * n * sizeof(std::int32_t);
  matrix.wide = allocatePages(bytes);
  if (!matrix.wide || !provide(matrix.wide.get(), 0, static_cast<std::size_t>(bytes))) {
    matrix.wide.reset();
    return false;
  }
  closeListedThrough(matrix, matrix.openColumn);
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
  std::vector<Link>().swap(matrix.links);
  for (ColumnShape& shape : matrix.shapes) {
    shape.linked = false;
    shape.slot = zeroSlot(matrix);
  }
  return true;
}

// A value other than 0, 1 and -1 in the Bits form. The offsets of the columns
// after this one are kept equal to the list's end, so that every column's
// range is right at any time.
bool listValue(Matrix& matrix, std::int32_t row, std::int32_t column, std::int32_t value) {
  if (matrix.listed.size() >= matrix.listedLimit) {
    matrix.widenRefused = !matrix.mayWiden;
    if (!matrix.mayWiden || !becomeWide(matrix)) {
      return false;
    }
    wideCells(matrix)[cellIndex(matrix, row, column)] = value;
    return true;
  }
  if (matrix.listedStart.empty() &&
      !assignNoThrow(matrix.listedStart, matrix.shapes.size() + 1, std::uint64_t{0})) {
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
    matrix.minusOnes = allocatePages(planeBytes(matrix));
  }
  if (!matrix.minusOnes || !provideSlots(matrix, matrix.minusOnes.get(), matrix.minusOnesProvided)) {
    return false;
  }
  setBit(matrix.minusOnes.get(), matrix, row, column);
  matrix.shapes[static_cast<std::size_t>(column)].hasMinusOnes = true;
  return true;
}

bool keepsBits(const ColumnShape& shape) { return shape.count != 0 && !shape.linked; }

// The rows that hold the nonzero cells of the pieces, and how many there are.
ColumnShape joinedShape(const ColumnPiece* pieces, std::size_t count) {
  ColumnShape joined;
  for (std::size_t k = 0; k < count; ++k) {
    const ColumnShape& shape = pieces[k].part->shapes[static_cast<std::size_t>(pieces[k].column)];
    if (shape.count != 0) {
      noteNonzeroRows(joined, shape.low, shape.high - 1, shape.count);
      joined.hasOnes = joined.hasOnes || shape.hasOnes;
      joined.hasMinusOnes = joined.hasMinusOnes || shape.hasMinusOnes;
    }
  }
  return joined;
}

// The 1s and -1s of one piece into `slot`: the words of a kept piece ORed in
// and cleared where they were, the cells of a linked one set one by one.
void movePieceBits(Matrix& whole, const ColumnPiece& piece, std::uint32_t slot) {
  const Matrix& part = *piece.part;
  const ColumnShape& shape = part.shapes[static_cast<std::size_t>(piece.column)];
  const std::size_t to = slot * whole.wordsPerColumn;
  if (shape.linked) {
    for (const Link* link = linksBegin(part, piece.column); link != linksEnd(part, piece.column); ++link) {
      const auto row = static_cast<std::size_t>(link->row);
      if (link->value == 1 || link->value == -1) {
        (link->value == 1 ? whole.ones : whole.minusOnes)[to + row / 64] |= std::uint64_t{1} << (row % 64);
      }
    }
    return;
  }
  const std::size_t from = shape.slot * whole.wordsPerColumn;
  for (auto word = static_cast<std::size_t>(shape.low) / 64;
       word <= static_cast<std::size_t>(shape.high - 1) / 64; ++word) {
    whole.ones[to + word] |= std::exchange(whole.ones[from + word], 0);
    if (shape.hasMinusOnes) {
      whole.minusOnes[to + word] |= std::exchange(whole.minusOnes[from + word], 0);
    }
  }
}

// A joined column that keeps bits: in the slot of its first kept piece, else
// in `freeSlot`, whose pages are had first.
bool keepJoined(Matrix& whole, ColumnShape& shape, const ColumnPiece* pieces, std::size_t count,
                std::uint32_t freeSlot) {
  const ColumnPiece* kept = std::find_if(pieces, pieces + count, [](const ColumnPiece& piece) {
    return keepsBits(piece.part->shapes[static_cast<std::size_t>(piece.column)]);
  });
  if (kept != pieces + count) {
    shape.slot = kept->part->shapes[static_cast<std::size_t>(kept->column)].slot;
  } else {
    const std::size_t bytes = whole.wordsPerColumn * 8;
    if (!provide(whole.ones.get(), freeSlot * bytes, (freeSlot + 1) * bytes) ||
        (shape.hasMinusOnes && !provide(whole.minusOnes.get(), freeSlot * bytes, (freeSlot + 1) * bytes))) {
      return false;
    }
    shape.slot = freeSlot;
  }
  for (const ColumnPiece* piece = pieces; piece != pieces + count; ++piece) {
    if (piece != kept && piece->part->shapes[static_cast<std::size_t>(piece->column)].count != 0) {
      movePieceBits(whole, *piece, shape.slot);
    }
  }
  return true;
}

}  // namespace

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
  matrix.listedLimit = n * n / 32;
  matrix.zeroSlot = static_cast<std::uint32_t>(std::max(slots, n + 1) - 1);
  matrix.ones = allocatePages(planeBytes(matrix));
  ColumnShape empty;
  empty.slot = zeroSlot(matrix);
  return matrix.ones && assignNoThrow(matrix.shapes, static_cast<std::size_t>(n), empty);
}

bool createPart(Matrix& part, const Matrix& whole, std::uint32_t firstSlot, std::int32_t columns,
                std::int32_t firstRow) {
  part = Matrix{};
  part.firstRow = firstRow;
  part.size = whole.size;
  part.wordsPerColumn = whole.wordsPerColumn;
  part.listedLimit = whole.listedLimit;
  part.zeroSlot = whole.zeroSlot;
  part.firstSlot = part.keptSlots = part.onesProvided = part.minusOnesProvided = firstSlot;
  part.ones = Pages(whole.ones.get(), PageRelease{0, true});
  part.minusOnes = Pages(whole.minusOnes.get(), PageRelease{0, true});
  part.mayWiden = false;
  ColumnShape empty;
  empty.slot = zeroSlot(part);
  return assignNoThrow(part.shapes, static_cast<std::size_t>(columns), empty);
}

void clearPartBits(Matrix& part) {
  for (const ColumnShape& shape : part.shapes) {
    if (keepsBits(shape)) {
      clearKept(part, shape);
    }
  }
}

bool joinPieces(Matrix& whole, std::int32_t column, const ColumnPiece* pieces, std::size_t count,
                std::uint32_t freeSlot) {
  ColumnShape shape = joinedShape(pieces, count);
  shape.slot = zeroSlot(whole);
  shape.firstLink = whole.links.size();
  if (shape.count != 0 && linkedColumn(shape)) {
    try {
      for (std::size_t k = 0; k < count; ++k) {
        forEachNonzero(*pieces[k].part, pieces[k].column, [&](std::int32_t row, std::int32_t value) {
          whole.links.push_back({row, value});
        });
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
      const ColumnShape& piece = pieces[k].part->shapes[static_cast<std::size_t>(pieces[k].column)];
      if (keepsBits(piece)) {
        clearKept(whole, piece);
      }
    }
    shape.linked = true;
  } else if (shape.count != 0 && !keepJoined(whole, shape, pieces, count, freeSlot)) {
    return false;
  }
  whole.shapes[static_cast<std::size_t>(column)] = shape;
  return true;
}

bool openColumn(Matrix& matrix, std::int32_t column) {
  if (matrix.openColumn >= 0 && !settleColumn(matrix)) {
    return false;
  }
  matrix.openColumn = column;
  if (matrix.form == CellForm::Wide) {
    return true;
  }
  matrix.shapes[static_cast<std::size_t>(column)].slot = matrix.keptSlots;
  return (!matrix.keptOnes || provideSlots(matrix, matrix.ones.get(), matrix.onesProvided)) &&
         (!matrix.keptMinusOnes || provideSlots(matrix, matrix.minusOnes.get(), matrix.minusOnesProvided));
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

bool closeColumns(Matrix& matrix) {
  if (matrix.openColumn >= 0 && !settleColumn(matrix)) {
    return false;
  }
  matrix.openColumn = -1;
  closeListedThrough(matrix, static_cast<std::int32_t>(matrix.shapes.size()) - 1);
  return true;
}

bool finishColumns(Matrix& matrix) {
  if (matrix.form != CellForm::Wide) {
    return true;
  }
  try {
    for (std::int32_t column = 0; column < matrix.size; ++column) {
      ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
      shape.firstLink = matrix.links.size();
      if (linkedColumn(shape)) {
        appendLinks(matrix, column);
        shape.linked = true;
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace chemins
