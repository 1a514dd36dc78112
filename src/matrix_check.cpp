// The check: zero diagonal, symmetric, no entry of 2 or more. The reader has
// already settled the diagonal and the entries of 2 or more as it stored them,
// so what is left is the symmetry, for each form of the matrix.
#include "matrix_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <new>
#include <optional>
#include <vector>

#include "cores.h"
#include "simd/build_steps.h"
#include "simd/simd.h"

namespace chemins {

namespace {

using BitTile = std::array<std::uint64_t, 64>;

// The 64 columns of a block as the tiles read them. A linked column has the
// zero slot, so its words read as 0 in the planes: the tiles check the
// symmetry among the columns that keep bits (`keptColumns`, bit c for column
// 64 x index + c), with the rows of the linked columns masked out
// (`linkedRows`), and the linked columns are checked by their links
// (linksMirrored). When all 64 columns keep bits of their own in consecutive
// slots (every block of a dense matrix but a partial last one), `words` is
// where the plane holds the first of them: their tiles then lie at a fixed
// stride, with no shape to look up for each column. Else null.
struct ColumnBlock {
  std::size_t index;
  const std::uint64_t* words;
  std::uint64_t linkedRows;
  std::uint64_t keptColumns;
};

ColumnBlock columnBlock(const Matrix& matrix, std::int32_t value, std::size_t block) {
  const auto n = static_cast<std::size_t>(matrix.size);
  const std::size_t first = std::min(n, 64 * block);
  const std::size_t columns = std::min<std::size_t>(64, n - first);
  ColumnBlock result{block, nullptr, 0, 0};
  const ColumnShape* shapes = matrix.shapes.data() + first;
  bool consecutive = columns == 64;
  for (std::size_t c = 0; c < columns; ++c) {
    result.linkedRows |= shapes[c].linked ? std::uint64_t{1} << c : 0;
    result.keptColumns |= shapes[c].slot != matrix.zeroSlot ? std::uint64_t{1} << c : 0;
    consecutive = consecutive && !shapes[c].linked && shapes[c].slot == shapes[0].slot + c;
  }
  result.words = consecutive ? planeOf(matrix, value, static_cast<std::int32_t>(first)) : nullptr;
  return result;
}

// The words of `columns` in `tile` with the rows `masked` cleared, their bits
// counted in `maskedBits` one by one (as many as the links that mirror them,
// when the plane is symmetric); whether a bit is left.
std::uint64_t maskRows(BitTile& tile, std::uint64_t columns, std::uint64_t masked,
                       std::uint64_t& maskedBits) {
  std::uint64_t any = 0;
  for (std::uint64_t left = columns; left != 0; left &= left - 1) {
    std::uint64_t& word = tile[static_cast<std::size_t>(std::countr_zero(left))];
    for (std::uint64_t bits = word & masked; bits != 0; bits &= bits - 1) {
      ++maskedBits;
    }
    word &= ~masked;
    any |= word;
  }
  return any;
}

// Bit r of word c of the tile at (rowWord, block): the cell at row
// rowWord * 64 + r, column block * 64 + c, but 0 in the rows `masked`, whose
// bits are added to `maskedBits`; returns whether a bit is left. Only the
// columns that keep bits are read. A block's columns are read at a stride
// that the processor's prefetchers do not follow (a page every few columns),
// so the lines of the tile at `ahead`, the one that takes this one's place in
// the next tile row, are asked for as these are read. `ahead` is a word of
// the plane in the first of its columns, or null.
std::uint64_t tileOf(const Matrix& matrix, std::int32_t value, std::size_t rowWord, const ColumnBlock& block,
                     const std::uint64_t* ahead, std::uint64_t masked, BitTile& tile,
                     std::uint64_t& maskedBits) {
  if (block.words == nullptr) {
    tile.fill(0);
    for (std::uint64_t left = block.keptColumns; left != 0; left &= left - 1) {
      const auto c = static_cast<std::size_t>(std::countr_zero(left));
      tile[c] = planeOf(matrix, value, static_cast<std::int32_t>(block.index * 64 + c))[rowWord];
    }
    return maskRows(tile, block.keptColumns, masked, maskedBits);
  }
  const std::uint64_t* words = block.words + rowWord;
  const std::uint64_t* next = ahead != nullptr ? ahead : words;
  const std::size_t stride = matrix.wordsPerColumn;
  std::uint64_t any = 0;
  for (std::size_t c = 0; c < 64; ++c) {
    __builtin_prefetch(next + c * stride);
    tile[c] = words[c * stride];
    any |= tile[c];
  }
  return masked == 0 ? any : maskRows(tile, ~std::uint64_t{0}, masked, maskedBits);
}

// Whether tile (a, b) is the mirror of tile (b, a) in the plane, for a at
// least b, among the columns that keep bits; the bits of those columns in
// the rows of linked columns are added to `maskedBits` (those of a tile on
// the diagonal once). The next tile row, a + 1, reads the next word of b's
// columns and the columns of `following` (null words past the last block).
bool tilePairSymmetric(const Matrix& matrix, std::int32_t value, const ColumnBlock& a, const ColumnBlock& b,
                       const ColumnBlock& following, std::uint64_t& maskedBits) {
  if ((a.keptColumns | b.keptColumns) == 0) {
    return true;
  }
  BitTile lower;
  BitTile upper;
  std::uint64_t upperMasked = 0;
  const std::uint64_t* lowerAhead = b.words != nullptr ? b.words + a.index + 1 : nullptr;
  const std::uint64_t* upperAhead = following.words != nullptr ? following.words + b.index : nullptr;
  const std::uint64_t anyLower =
      tileOf(matrix, value, a.index, b, lowerAhead, a.linkedRows, lower, maskedBits);
  const std::uint64_t anyUpper =
      tileOf(matrix, value, b.index, a, upperAhead, b.linkedRows, upper, upperMasked);
  maskedBits += a.index != b.index ? upperMasked : 0;
  if ((anyLower | anyUpper) == 0) {
    return true;
  }
  return simd().tileMirrors(lower.data(), upper.data());
}

// Whether the mirror of each link equal to `value` of the linked columns
// [first, end) holds the same value: looked up in the bits of a column that
// keeps them, among the links of a linked one unless `linkedDone` says that
// linkedPairsMirrored has already seen to those. The links whose mirror is in
// a column that keeps bits are added to `linksToBits`: once each has its
// mirror, the rows of the linked columns hold exactly as many bits as these
// links when no other bit lies there.
bool linksMirrored(const Matrix& matrix, std::int32_t value, std::int32_t first, std::int32_t end,
                   bool linkedDone, std::uint64_t& linksToBits) {
  for (std::int32_t column = first; column < end; ++column) {
    if (!matrix.shapes[static_cast<std::size_t>(column)].linked) {
      continue;
    }
    const auto word = static_cast<std::size_t>(column) / 64;
    const auto bit = static_cast<unsigned>(column) % 64;
    for (const Link* link = linksBegin(matrix, column); link != linksEnd(matrix, column); ++link) {
      const ColumnShape& mirror = matrix.shapes[static_cast<std::size_t>(link->row)];
      if (link->value != value || (mirror.linked && linkedDone)) continue;
      const bool held = mirror.linked ? linkedValue(matrix, column, link->row) == value
                                      : ((planeOf(matrix, value, link->row)[word] >> bit) & 1) != 0;
      if (!held) return false;
      linksToBits += mirror.linked ? 0 : 1;
    }
  }
  return true;
}

// The links of linked column `column` from `at` on, past those whose row is a
// column that keeps bits; returns where the next link in the row of a
// linked column is (the column's count when there is none).
std::uint32_t nextLinkedRow(const Matrix& matrix, std::int32_t column, std::uint32_t at) {
  const Link* links = linksBegin(matrix, column);
  const std::uint32_t count = matrix.shapes[static_cast<std::size_t>(column)].count;
  while (at < count && !matrix.shapes[static_cast<std::size_t>(links[at].row)].linked) {
    ++at;
  }
  return at;
}

// Whether the links of linked column `column` in the rows of linked columns
// below the diagonal each have their mirror, the link of the same value in
// row `column` of the linked column of that row, found at that column's
// cursor, which then moves past it.
bool lowerLinksMirrored(const Matrix& matrix, std::int32_t column, std::uint32_t* cursors) {
  for (const Link* link = linksBegin(matrix, column); link != linksEnd(matrix, column); ++link) {
    const auto row = static_cast<std::size_t>(link->row);
    if (link->row <= column || !matrix.shapes[row].linked) {
      continue;
    }
    const std::uint32_t at = nextLinkedRow(matrix, link->row, cursors[row]);
    const Link* mirror = linksBegin(matrix, link->row) + at;
    if (at == matrix.shapes[row].count || mirror->row != column || mirror->value != link->value) {
      return false;
    }
    cursors[row] = at + 1;
  }
  return true;
}

// The links between linked columns, of every value, against their mirrors,
// in one pass with no search: as the columns are taken in order, the mirrors
// of the links below the diagonal of each are met in each linked column's
// links in their row order, so a cursor into each column finds them one
// after another. A link above the diagonal that no link below it took is a
// mirror missing. The links whose row keeps bits are linksMirrored's.
// Nothing when the cursors cannot be had (the links are then searched).
std::optional<bool> linkedPairsMirrored(const Matrix& matrix) {
  if (std::none_of(matrix.shapes.begin(), matrix.shapes.end(),
                   [](const ColumnShape& shape) { return shape.linked; })) {
    return true;
  }
  std::vector<std::uint32_t> cursors;
  try {
    cursors.assign(matrix.shapes.size(), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  for (std::int32_t column = 0; column < matrix.size; ++column) {
    if (matrix.shapes[static_cast<std::size_t>(column)].linked &&
        !lowerLinksMirrored(matrix, column, cursors.data())) {
      return false;
    }
  }
  for (std::int32_t column = 0; column < matrix.size; ++column) {
    const auto at = static_cast<std::size_t>(column);
    if (matrix.shapes[at].linked) {
      const std::uint32_t left = nextLinkedRow(matrix, column, cursors[at]);
      if (left != matrix.shapes[at].count && linksBegin(matrix, column)[left].row < column) {
        return false;
      }
    }
  }
  return true;
}

// Whether every bit below the diagonal in the columns [first, end) has its
// mirror; the bits below and above the diagonal there are added to the counts.
// When `linkedDone` says that linkedPairsMirrored has found every link
// between two linked columns mirrored, those are left out on both sides.
bool columnsMirrored(const Matrix& matrix, std::int32_t value, std::int32_t first, std::int32_t end,
                     bool linkedDone, std::uint64_t& below, std::uint64_t& above) {
  for (std::int32_t column = first; column < end; ++column) {
    bool mirrored = true;
    const bool skipLinked = linkedDone && matrix.shapes[static_cast<std::size_t>(column)].linked;
    auto visit = [&](std::int32_t row) {
      if (skipLinked && matrix.shapes[static_cast<std::size_t>(row)].linked) {
        return;
      }
      mirrored = mirrored && (row < column || bitAt(matrix, value, column, row));
      below += row > column ? 1 : 0;
      above += row < column ? 1 : 0;
    };
    forEachOfValue(matrix, column, value, visit);
    if (!mirrored) {
      return false;
    }
  }
  return true;
}

// The check of one plane shared among threads: each takes the next stretch
// of work not yet taken (tile rows from the top, whose work shrinks as they
// go down, or stretches of columns) until all are taken or one has found an
// asymmetry.
struct SharedCheck {
  const Matrix& matrix;
  std::int32_t value;
  bool linkedDone;  // the links between linked columns checked already
  std::atomic<std::size_t> next{0};
  std::atomic<bool> asymmetric{false};
  std::atomic<std::uint64_t> below{0};
  std::atomic<std::uint64_t> above{0};
};

// The tile check's own counts: the bits of the columns that keep them in the
// rows of linked columns, and the links whose mirror lies in such bits.
// `blocks` holds each block's columnBlock, made once, or is null when there
// was no memory for it: each is then made where it is needed.
struct TileCheck {
  SharedCheck shared;
  const ColumnBlock* blocks;
  std::atomic<std::uint64_t> maskedBits{0};
  std::atomic<std::uint64_t> linksToBits{0};
};

constexpr std::int32_t kColumnsATake = 256;

// For a plane with few bits: every bit below the diagonal has its mirror, and
// there are as many bits above the diagonal as below, at the cost of one
// lookup per bit and, for a column not walked by its links, of its span.
// `value` is the entry the plane holds, 1 or -1, to pick it out of the links.
void checkColumnsByLookup(void* context, unsigned) {
  SharedCheck& check = *static_cast<SharedCheck*>(context);
  const auto size = static_cast<std::size_t>(check.matrix.size);
  std::uint64_t below = 0;
  std::uint64_t above = 0;
  for (std::size_t first = check.next.fetch_add(kColumnsATake); first < size && !check.asymmetric;
       first = check.next.fetch_add(kColumnsATake)) {
    const auto end = static_cast<std::int32_t>(std::min(size, first + kColumnsATake));
    if (!columnsMirrored(check.matrix, check.value, static_cast<std::int32_t>(first), end, check.linkedDone,
                         below, above)) {
      check.asymmetric = true;
    }
  }
  check.below += below;
  check.above += above;
}

std::uint64_t nonzeroCells(const Matrix& matrix) {
  std::uint64_t cells = 0;
  for (const ColumnShape& shape : matrix.shapes) {
    cells += shape.count;
  }
  return cells;
}

// Tile by tile the plane is read whole; bit by bit each bit costs a scattered
// lookup, worth about eight words read in order.
// Eight words of a column share a cache line: the mirror tiles (b, a) for
// eight b in a row are read from the same lines, so they are checked one
// after another.
constexpr std::size_t kTilesPerLine = 8;

// Tiles (a, b) for the blocks b of `group` up to a, against their mirrors.
bool tileRowSymmetric(const Matrix& matrix, std::int32_t value, const ColumnBlock& a,
                      const ColumnBlock& following, const ColumnBlock* group, std::size_t count,
                      std::uint64_t& maskedBits) {
  for (std::size_t k = 0; k < count && group[k].index <= a.index; ++k) {
    if (!tilePairSymmetric(matrix, value, a, group[k], following, maskedBits)) {
      return false;
    }
  }
  return true;
}

// Block `index`, none past the last.
ColumnBlock blockAt(const TileCheck& check, std::size_t index) {
  const Matrix& matrix = check.shared.matrix;
  if (index >= matrix.wordsPerColumn) {
    return {index, nullptr, 0, 0};
  }
  return check.blocks != nullptr ? check.blocks[index] : columnBlock(matrix, check.shared.value, index);
}

// The tile rows from the group of blocks at `first` down, against their
// mirrors.
bool groupSymmetric(const TileCheck& check, std::size_t first, std::uint64_t& maskedBits) {
  const Matrix& matrix = check.shared.matrix;
  const std::size_t blocks = matrix.wordsPerColumn;
  ColumnBlock group[kTilesPerLine];
  const std::size_t count = std::min(kTilesPerLine, blocks - first);
  for (std::size_t k = 0; k < count; ++k) {
    group[k] = blockAt(check, first + k);
  }
  ColumnBlock row = group[0];
  for (std::size_t a = first; a < blocks && !check.shared.asymmetric; ++a) {
    const ColumnBlock following = blockAt(check, a + 1);
    if (!tileRowSymmetric(matrix, check.shared.value, row, following, group, count, maskedBits)) {
      return false;
    }
    row = following;
  }
  return true;
}

// Each stretch of work is the tile rows of a group of blocks and the links of
// the linked columns in those blocks.
void checkTileRows(void* context, unsigned) {
  TileCheck& check = *static_cast<TileCheck*>(context);
  const Matrix& matrix = check.shared.matrix;
  const std::int32_t value = check.shared.value;
  const std::size_t blocks = matrix.wordsPerColumn;
  std::uint64_t maskedBits = 0;
  std::uint64_t linksToBits = 0;
  for (std::size_t first = check.shared.next.fetch_add(kTilesPerLine);
       first < blocks && !check.shared.asymmetric; first = check.shared.next.fetch_add(kTilesPerLine)) {
    const auto firstColumn = static_cast<std::int32_t>(64 * first);
    const auto endColumn = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(matrix.size), 64 * (first + kTilesPerLine)));
    if (!linksMirrored(matrix, value, firstColumn, endColumn, check.shared.linkedDone, linksToBits) ||
        !groupSymmetric(check, first, maskedBits)) {
      check.shared.asymmetric = true;
    }
  }
  check.maskedBits += maskedBits;
  check.linksToBits += linksToBits;
}

// The threads a check is shared among: one for each `workPerThread` (1,024
// tile pairs, some 0.4 ms of work at 10,000 points, or 16,384 cells looked
// up, 0.2 ms, against some 30 microseconds to start a thread), at most the
// run's threads. Dense-10000's check took 2.0-3.3 ms on 15 cores with a
// thread per 4,096 tile pairs (three threads), 1.2-1.5 ms with one per 1,024.
unsigned checkThreads(std::uint64_t work, std::uint64_t workPerThread, unsigned threads) {
  if (threads != 0) {
    return threads;
  }
  const std::uint64_t wanted = std::max<std::uint64_t>(1, work / workPerThread);
  return static_cast<unsigned>(std::min<std::uint64_t>(wanted, usableThreads(kCheckThreadCap)));
}

// The plane of the cells equal to `value`, 1 or -1.
bool planeSymmetric(const Matrix& matrix, std::int32_t value, bool few, std::uint64_t cells, bool linkedDone,
                    unsigned threads) {
  const std::uint64_t blocks = matrix.wordsPerColumn;
  if (few) {
    SharedCheck check{matrix, value, linkedDone};
    runTogether(checkThreads(cells, 16384, threads), checkColumnsByLookup, &check);
    return !check.asymmetric && check.below == check.above;
  }
  std::vector<ColumnBlock> known;
  try {
    known.reserve(blocks);
    for (std::size_t block = 0; block < blocks; ++block) {
      known.push_back(columnBlock(matrix, value, block));
    }
  } catch (const std::bad_alloc&) {
    known.clear();
  }
  TileCheck tiles{{matrix, value, linkedDone}, known.empty() ? nullptr : known.data()};
  runTogether(checkThreads(blocks * (blocks + 1) / 2, 1024, threads), checkTileRows, &tiles);
  return !tiles.shared.asymmetric && tiles.maskedBits == tiles.linksToBits;
}

// Each listed value against its mirror, which must be listed with the same
// value: a mirror held as a bit would already break the symmetry of the bits.
bool listedSymmetric(const Matrix& matrix) {
  for (std::int32_t column = 0; column < matrix.size && !matrix.listedStart.empty(); ++column) {
    for (const Link* link = listedBegin(matrix, column); link != listedEnd(matrix, column); ++link) {
      if (cellValue(matrix, column, link->row) != link->value) {
        return false;
      }
    }
  }
  return true;
}

constexpr std::size_t kTile = 32;

// One tile below the diagonal against its mirror above it, both within the
// part of the matrix that whole 4 x 4 blocks cover. Every cell there lies in
// one such pair, so testing the lower side for 2 or more covers both sides:
// where the mirror differs the matrix is unusable anyway.
bool tilePairUsable(const std::int32_t* cells, std::size_t size, std::size_t blocked, std::size_t rowBlock,
                    std::size_t columnBlock) {
  const std::size_t rowEnd = std::min(rowBlock + kTile, blocked);
  const std::size_t columnEnd = std::min(columnBlock + kTile, blocked);
  bool usable = true;
  for (std::size_t column = columnBlock; column < columnEnd; column += 4) {
    for (std::size_t row = rowBlock; row < rowEnd; row += 4) {
      usable &= blockUsable(cells, size, row, column);
    }
  }
  return usable;
}

// The last size mod 4 rows, which the blocks leave out, against their mirrors,
// the last columns.
bool lastRowsUsable(const std::int32_t* cells, std::size_t size, std::size_t blocked) {
  for (std::size_t column = 0; column < size; ++column) {
    for (std::size_t row = blocked; row < size; ++row) {
      const std::int32_t a = cells[column * size + row];
      if (a != cells[row * size + column] || a >= 2) {
        return false;
      }
    }
  }
  return true;
}

bool wideSymmetric(const std::int32_t* cells, std::int32_t size) {
  const auto n = static_cast<std::size_t>(size);
  const std::size_t blocked = n - n % 4;
  for (std::size_t columnBlock = 0; columnBlock < blocked; columnBlock += kTile) {
    for (std::size_t rowBlock = columnBlock; rowBlock < blocked; rowBlock += kTile) {
      if (!tilePairUsable(cells, n, blocked, rowBlock, columnBlock)) {
        return false;
      }
    }
  }
  return lastRowsUsable(cells, n, blocked);
}

}  // namespace

bool checkCells(const Matrix& matrix, unsigned threads) {
  if (matrix.form == CellForm::Wide) {
    return wideSymmetric(wideOf(matrix, 0), matrix.size);
  }
  const std::uint64_t cells = nonzeroCells(matrix);
  const bool few = cells * 8 <= static_cast<std::uint64_t>(matrix.size) * matrix.wordsPerColumn;
  const std::optional<bool> linked = linkedPairsMirrored(matrix);
  if (linked == false) {
    return false;
  }
  const bool done = linked.has_value();
  return planeSymmetric(matrix, 1, few, cells, done, threads) &&
         (!matrix.minusOnes || planeSymmetric(matrix, -1, few, cells, done, threads)) &&
         listedSymmetric(matrix);
}

bool checkCells(const Matrix& matrix) { return checkCells(matrix, 0); }

bool checkMatrix(const RunState& state) { return checkCells(state.storage.matrix); }

}  // namespace chemins
