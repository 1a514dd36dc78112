#include "matrix_builder.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>
#include <vector>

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
void closeListedThrough(MatrixBuilder& builder, std::int32_t column) {
  std::vector<std::uint64_t>& starts = builder.graph.listedStart;
  if (starts.empty() || column <= builder.listedThrough) {
    return;
  }
  const auto through = static_cast<std::size_t>(builder.listedThrough + 1);
  const auto last = static_cast<std::size_t>(column) + 1;
  std::fill(starts.begin() + static_cast<std::ptrdiff_t>(through) + 1,
            starts.begin() + static_cast<std::ptrdiff_t>(last) + 1, starts[through]);
  builder.listedThrough = column;
}

// Has the pages of the open slot of `plane` and a stretch after it, when the
// open slot lies beyond those already had: as many slots as are kept so far,
// up to about 2 MiB, so that a matrix whose columns give their slot back has
// the pages of one. A plane is provided ahead only while the last column that
// kept its slot used it, so that a matrix of -1s does not have the pages of
// its 1s provided for nothing.
bool provideSlots(MatrixBuilder& builder, std::uint64_t* plane, std::uint32_t& provided) {
  if (builder.keptSlots < provided) {
    return true;
  }
  const std::size_t columnBytes = builder.graph.wordsPerColumn * 8;
  const auto stretch = static_cast<std::uint32_t>(std::clamp<std::size_t>(
      builder.keptSlots - builder.firstSlot, 1, std::max<std::size_t>(1, kProvidedBytes / columnBytes)));
  const std::uint32_t end = std::min(builder.graph.zeroSlot, builder.keptSlots + stretch);
  const bool had = provide(plane, builder.keptSlots * columnBytes, end * columnBytes);
  provided = end;
  return had;
}

// The 1s and -1s of a column of the Bits form that holds nothing else, in the
// room `out` of its count of links: each word of its span read once, both
// planes together (`minus` null when the column has no -1). The span of a
// column about to be linked is mostly words of zeros, skipped four at a time,
// and every link costs a store, with no check of room.
template <bool kMinus>
void writeLinksOfBits(const std::uint64_t* ones, const std::uint64_t* minus, std::size_t word,
                      std::size_t end, Link* out) {
  const auto bitsAt = [&](std::size_t at) { return ones[at] | (kMinus ? minus[at] : 0); };
  while (word < end) {
    while (word + 4 <= end && (bitsAt(word) | bitsAt(word + 1) | bitsAt(word + 2) | bitsAt(word + 3)) == 0) {
      word += 4;
    }
    const std::size_t stop = std::min(end, word + 4);
    for (; word < stop; ++word) {
      for (std::uint64_t bits = bitsAt(word); bits != 0; bits &= bits - 1) {
        const int bit = std::countr_zero(bits);
        *out++ = {static_cast<std::int32_t>(64 * word) + bit, ((ones[word] >> bit) & 1) != 0 ? 1 : -1};
      }
    }
  }
}

// The nonzero cells of one column, rows ascending, appended to `links`: as
// many as its count (the cells stored in it).
void appendLinks(Matrix& matrix, std::int32_t column) {
  const ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  if (matrix.form == CellForm::Bits && !shape.linked && shape.count != 0 &&
      listedBegin(matrix, column) == listedEnd(matrix, column)) {
    const std::size_t first = matrix.links.size();
    matrix.links.resize(first + shape.count);
    const auto low = static_cast<std::size_t>(shape.low) / 64;
    const auto end = static_cast<std::size_t>(shape.high - 1) / 64 + 1;
    Link* const out = matrix.links.data() + first;
    if (shape.hasMinusOnes) {
      writeLinksOfBits<true>(onesOf(matrix, column), minusOnesOf(matrix, column), low, end, out);
    } else {
      writeLinksOfBits<false>(onesOf(matrix, column), nullptr, low, end, out);
    }
    return;
  }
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
bool settleColumn(MatrixBuilder& builder) {
  Matrix& matrix = builder.graph;
  const std::int32_t column = builder.openColumn;
  ColumnShape& shape = matrix.shapes[static_cast<std::size_t>(column)];
  if (matrix.form == CellForm::Wide) {
    return true;
  }
  closeListedThrough(builder, column);
  shape.firstLink = matrix.links.size();
  if (shape.count == 0) {
    shape.slot = matrix.zeroSlot;
    return true;
  }
  if (!linkedColumn(shape)) {
    ++builder.keptSlots;
    builder.keptOnes = shape.hasOnes;
    builder.keptMinusOnes = shape.hasMinusOnes;
    return true;
  }
  try {
    appendLinks(matrix, column);
  } catch (const std::bad_alloc&) {
    return false;
  }
  clearKept(matrix, shape);
  shape.linked = true;
  shape.slot = matrix.zeroSlot;
  return true;
}

// Every cell of the Bits form into 32-bit cells, then the bits and the list
// released. The cells arrive in file order, so later values are stored as
// they come.
bool becomeWide(MatrixBuilder& builder) {
  Matrix& matrix = builder.graph;
  const auto n = static_cast<std::uint64_t>(matrix.size);
  const std::uint64_t bytes = n * n * sizeof(std::int32_t);
  matrix.wide = allocatePages(bytes);
  if (!matrix.wide || !provide(matrix.wide.get(), 0, static_cast<std::size_t>(bytes))) {
    matrix.wide.reset();
    return false;
  }
  closeListedThrough(builder, builder.openColumn);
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
    shape.slot = matrix.zeroSlot;
  }
  return true;
}

// A value other than 0, 1 and -1 in the Bits form. The offsets of the columns
// after this one are kept equal to the list's end, so that every column's
// range is right at any time.
bool listValue(MatrixBuilder& builder, std::int32_t row, std::int32_t column, std::int32_t value) {
  Matrix& matrix = builder.graph;
  if (matrix.listed.size() >= builder.listedLimit) {
    builder.widenRefused = !builder.mayWiden;
    if (!builder.mayWiden || !becomeWide(builder)) {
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
  for (; builder.listedThrough < column; ++builder.listedThrough) {
    matrix.listedStart[static_cast<std::size_t>(builder.listedThrough) + 1] = at;
  }
  matrix.listedStart[static_cast<std::size_t>(column) + 1] = at + 1;
  return true;
}

bool storeBitsValue(MatrixBuilder& builder, std::int32_t row, std::int32_t column, std::int32_t value) {
  Matrix& matrix = builder.graph;
  if (value == 1) {
    setBit(matrix.ones.get(), matrix, row, column);
    matrix.shapes[static_cast<std::size_t>(column)].hasOnes = true;
    return true;
  }
  if (value != -1) {
    return listValue(builder, row, column, value);
  }
  if (!matrix.minusOnes) {
    matrix.minusOnes = allocatePages(planeBytes(matrix));
  }
  if (!matrix.minusOnes || !provideSlots(builder, matrix.minusOnes.get(), builder.minusOnesProvided)) {
    return false;
  }
  setBit(matrix.minusOnes.get(), matrix, row, column);
  matrix.shapes[static_cast<std::size_t>(column)].hasMinusOnes = true;
  return true;
}

// After the last cell: the links of the sparse columns of the Wide form.
// False when they cannot be had.
bool linkWideColumns(Matrix& matrix) {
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

bool keepsBits(const ColumnShape& shape) { return shape.count != 0 && !shape.linked; }

const ColumnShape& shapeOf(const ColumnPiece& piece) {
  return piece.part->graph.shapes[static_cast<std::size_t>(piece.column)];
}

// The rows that hold the nonzero cells of the pieces, and how many there are.
ColumnShape joinedShape(const ColumnPiece* pieces, std::size_t count) {
  ColumnShape joined;
  for (std::size_t k = 0; k < count; ++k) {
    const ColumnShape& shape = shapeOf(pieces[k]);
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
  const Matrix& part = piece.part->graph;
  const ColumnShape& shape = shapeOf(piece);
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
  const ColumnPiece* kept = std::find_if(pieces, pieces + count,
                                         [](const ColumnPiece& piece) { return keepsBits(shapeOf(piece)); });
  if (kept != pieces + count) {
    shape.slot = shapeOf(*kept).slot;
  } else {
    const std::size_t bytes = whole.wordsPerColumn * 8;
    if (!provide(whole.ones.get(), freeSlot * bytes, (freeSlot + 1) * bytes) ||
        (shape.hasMinusOnes && !provide(whole.minusOnes.get(), freeSlot * bytes, (freeSlot + 1) * bytes))) {
      return false;
    }
    shape.slot = freeSlot;
  }
  for (const ColumnPiece* piece = pieces; piece != pieces + count; ++piece) {
    if (piece != kept && shapeOf(*piece).count != 0) {
      movePieceBits(whole, *piece, shape.slot);
    }
  }
  return true;
}

// Column `column` of `whole` from the pieces of two parts or more, settled
// as settleColumn settles a column; the listed values stay the caller's.
bool joinPieces(Matrix& whole, std::int32_t column, const ColumnPiece* pieces, std::size_t count,
                std::uint32_t freeSlot) {
  ColumnShape shape = joinedShape(pieces, count);
  shape.slot = whole.zeroSlot;
  shape.firstLink = whole.links.size();
  if (shape.count != 0 && linkedColumn(shape)) {
    try {
      for (std::size_t k = 0; k < count; ++k) {
        forEachNonzero(pieces[k].part->graph, pieces[k].column, [&](std::int32_t row, std::int32_t value) {
          whole.links.push_back({row, value});
        });
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (keepsBits(shapeOf(pieces[k]))) {
        clearKept(whole, shapeOf(pieces[k]));
      }
    }
    shape.linked = true;
  } else if (shape.count != 0 && !keepJoined(whole, shape, pieces, count, freeSlot)) {
    return false;
  }
  whole.shapes[static_cast<std::size_t>(column)] = shape;
  return true;
}

// Nonzero diagonal entries and entries of 2 or more.
bool unusableCells(const Matrix& matrix) {
  for (const Link& link : matrix.listed) {
    if (link.value >= 2) {
      return true;
    }
  }
  for (std::int32_t point = 0; point < matrix.size; ++point) {
    if (cellValue(matrix, point, point) != 0) {
      return true;
    }
  }
  return false;
}

// Column `column` of the whole from the pieces of it that consecutive parts
// read (placePart): copied when one part read it all, else joined. Its
// listed values follow those of the columns before it.
bool placeColumn(MatrixBuilder& whole, std::int32_t column, const ColumnPiece* pieces, std::size_t count) {
  Matrix& graph = whole.graph;
  try {
    if (!graph.listedStart.empty()) {
      graph.listedStart[static_cast<std::size_t>(column)] = graph.listed.size();
      for (const ColumnPiece* piece = pieces; piece != pieces + count; ++piece) {
        graph.listed.insert(graph.listed.end(), listedBegin(piece->part->graph, piece->column),
                            listedEnd(piece->part->graph, piece->column));
      }
    }
    if (count > 1) {
      return joinPieces(graph, column, pieces, count, pieces[0].part->keptSlots);
    }
    const Matrix& part = pieces[0].part->graph;
    ColumnShape shape = shapeOf(pieces[0]);
    shape.firstLink = graph.links.size();
    graph.shapes[static_cast<std::size_t>(column)] = shape;
    graph.links.insert(graph.links.end(), linksBegin(part, pieces[0].column),
                       linksEnd(part, pieces[0].column));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

void startBuild(MatrixBuilder& builder, Matrix&& graph) {
  builder = MatrixBuilder{};
  builder.graph = std::move(graph);
  const auto n = static_cast<std::uint64_t>(builder.graph.size);
  builder.listedLimit = n * n / 32;
}

bool startPart(MatrixBuilder& part, const Matrix& whole, std::uint32_t firstSlot, std::int32_t columns,
               std::int32_t firstRow) {
  for (const ColumnShape& shape : part.graph.shapes) {
    if (keepsBits(shape)) {
      clearKept(part.graph, shape);
    }
  }
  part = MatrixBuilder{};
  part.firstRow = firstRow;
  Matrix& cells = part.graph;
  cells.size = whole.size;
  cells.wordsPerColumn = whole.wordsPerColumn;
  const auto n = static_cast<std::uint64_t>(whole.size);
  part.listedLimit = n * n / 32;
  cells.zeroSlot = whole.zeroSlot;
  part.firstSlot = part.keptSlots = part.onesProvided = part.minusOnesProvided = firstSlot;
  cells.ones = Pages(whole.ones.get(), PageRelease{0, true});
  cells.minusOnes = Pages(whole.minusOnes.get(), PageRelease{0, true});
  part.mayWiden = false;
  ColumnShape empty;
  empty.slot = cells.zeroSlot;
  return assignNoThrow(cells.shapes, static_cast<std::size_t>(columns), empty);
}

bool openColumn(MatrixBuilder& builder, std::int32_t column) {
  if (builder.openColumn >= 0 && !settleColumn(builder)) {
    return false;
  }
  builder.openColumn = column;
  Matrix& matrix = builder.graph;
  if (matrix.form == CellForm::Wide) {
    return true;
  }
  matrix.shapes[static_cast<std::size_t>(column)].slot = builder.keptSlots;
  return (!builder.keptOnes || provideSlots(builder, matrix.ones.get(), builder.onesProvided)) &&
         (!builder.keptMinusOnes || provideSlots(builder, matrix.minusOnes.get(), builder.minusOnesProvided));
}

bool storeValue(MatrixBuilder& builder, std::int32_t row, std::int32_t column, std::int32_t value) {
  if (value == 0) {
    return true;
  }
  if (value >= 2 || row == column) {
    builder.found.settledUnusable = true;
  }
  Matrix& matrix = builder.graph;
  noteNonzeroRows(matrix.shapes[static_cast<std::size_t>(column)], row, row, 1);
  if (matrix.form == CellForm::Wide) {
    wideCells(matrix)[cellIndex(matrix, row, column)] = value;
    return true;
  }
  return storeBitsValue(builder, row, column, value);
}

void storeWideOnes(MatrixBuilder& builder, std::int32_t row, std::int32_t column, std::uint64_t bits) {
  for (; bits != 0; bits &= bits - 1) {
    const std::int32_t at = row + std::countr_zero(bits);
    storeValue(builder, at, column, 1);
  }
}

bool endBuild(MatrixBuilder& builder, bool whole) {
  if (builder.openColumn >= 0 && !settleColumn(builder)) {
    return false;
  }
  builder.openColumn = -1;
  closeListedThrough(builder, static_cast<std::int32_t>(builder.graph.shapes.size()) - 1);
  return !whole || linkWideColumns(builder.graph);
}

PlacingStart startPlacing(MatrixBuilder& whole, Matrix&& graph, std::uint64_t listed, bool anyListed) {
  startBuild(whole, std::move(graph));
  if (listed > whole.listedLimit) {
    return PlacingStart::TooManyListed;
  }
  const bool ready =
      !anyListed || assignNoThrow(whole.graph.listedStart, static_cast<std::size_t>(whole.graph.size) + 1,
                                  std::uint64_t{0});
  return ready ? PlacingStart::Ready : PlacingStart::NoMemory;
}

bool reserveLinks(MatrixBuilder& whole, std::size_t links) {
  try {
    whole.graph.links.reserve(links);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool placePart(MatrixBuilder& whole, const MatrixBuilder& part, std::uint64_t firstCell, std::uint64_t used,
               std::vector<ColumnPiece>& pending) {
  const auto n = static_cast<std::uint64_t>(whole.graph.size);
  const std::uint64_t end = static_cast<std::uint64_t>(part.firstRow) + used;
  const auto firstColumn = static_cast<std::int32_t>(firstCell / n);
  const auto columns = static_cast<std::int32_t>((end + n - 1) / n);
  for (std::int32_t j = 0; j < columns; ++j) {
    if (!pushNoThrow(pending, ColumnPiece{&part, j})) {
      return false;
    }
    if (end >= (static_cast<std::uint64_t>(j) + 1) * n) {
      if (!placeColumn(whole, firstColumn + j, pending.data(), pending.size())) {
        return false;
      }
      pending.clear();
    }
  }
  return true;
}

void endPlacing(MatrixBuilder& whole) {
  Matrix& graph = whole.graph;
  const auto n = static_cast<std::size_t>(graph.size);
  if (!graph.listedStart.empty()) {
    graph.listedStart[n] = graph.listed.size();
    whole.listedThrough = graph.size;
  }
  if (std::none_of(graph.shapes.begin(), graph.shapes.end(),
                   [](const ColumnShape& shape) { return shape.hasMinusOnes; })) {
    graph.minusOnes.reset();
  }
  whole.found.cellsRead = static_cast<std::uint64_t>(n) * n;
  whole.found.settledUnusable = unusableCells(graph);
}

}  // namespace chemins
