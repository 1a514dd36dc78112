#include "matrix_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "console_number.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chemins {

namespace {

// Bytes kept ahead of the fast paths: below this, the chunk is topped up
// before the next number, so that the sixteen-byte path rarely starves.
constexpr std::size_t kLookahead = 64;

struct ChunkReader {
  std::FILE* file = nullptr;
  NonzeroCells* nonzero = nullptr;
  std::size_t chunkBytes = 0;
  std::vector<char> buffer;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool atEnd = false;
};

bool noting(const ChunkReader& reader) {
  return reader.nonzero != nullptr && reader.nonzero->listing == NonzeroCells::Listing::Listed;
}

void noteNonzero(ChunkReader& reader, std::uint64_t cell) {
  NonzeroCells& nonzero = *reader.nonzero;
  if (nonzero.cells.size() == nonzero.limit) {
    nonzero.listing = NonzeroCells::Listing::TooMany;
    std::vector<std::uint64_t>().swap(nonzero.cells);
    return;
  }
  nonzero.cells.push_back(cell);
}

// Moves what is left to the front and reads one more chunk behind it. A read
// error ends the input like the end of the file does.
void refill(ChunkReader& reader) {
  const std::size_t left = reader.end - reader.pos;
  std::memmove(reader.buffer.data(), reader.buffer.data() + reader.pos, left);
  reader.pos = 0;
  const std::size_t got = std::fread(reader.buffer.data() + left, 1, reader.chunkBytes, reader.file);
  reader.end = left + got;
  reader.atEnd = got < reader.chunkBytes;
}

struct ChunkSource {
  ChunkReader& reader;
  int peek() {
    if (reader.pos == reader.end && !reader.atEnd) {
      refill(reader);
    }
    return reader.pos < reader.end ? static_cast<unsigned char>(reader.buffer[reader.pos]) : -1;
  }
  void advance() { ++reader.pos; }
};

constexpr int kNotEightDigits = -1;

// Eight numbers "d?d?d?d?d?d?d?d?" where each d is one digit and each ? any
// non-digit, which the skip after the number consumes. Returns a mask with
// bit 2k set when the k-th number is nonzero, or kNotEightDigits.
int takeEightDigits(const char* bytes, std::int32_t* cells) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i offsets = _mm_sub_epi8(block, _mm_set1_epi8('0'));
  const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets);
  if (_mm_movemask_epi8(digits) != 0x5555) {
    return kNotEightDigits;
  }
  const __m128i values = _mm_and_si128(offsets, _mm_set1_epi16(0x00FF));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi16(values, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 4), _mm_unpackhi_epi16(values, zero));
  return ~_mm_movemask_epi8(_mm_cmpeq_epi8(offsets, zero)) & 0x5555;
#else
  for (int k = 0; k < 16; ++k) {
    if (isDigit(bytes[k]) != (k % 2 == 0)) {
      return kNotEightDigits;
    }
  }
  int nonzero = 0;
  for (int k = 0; k < 8; ++k) {
    cells[k] = bytes[2 * k] - '0';
    nonzero |= cells[k] != 0 ? 1 << (2 * k) : 0;
  }
  return nonzero;
#endif
}

// Takes single-digit numbers from the bytes already in the chunk; returns the
// index of the first cell it could not take that way.
std::uint64_t takeSingleDigits(ChunkReader& reader, std::int32_t* cells, std::uint64_t next,
                               std::uint64_t count) {
  const char* bytes = reader.buffer.data();
  while (reader.end - reader.pos >= 16 && count - next >= 8) {
    const int nonzero = takeEightDigits(bytes + reader.pos, cells + next);
    if (nonzero == kNotEightDigits) {
      break;
    }
    for (auto bits = static_cast<unsigned>(nonzero); bits != 0 && noting(reader); bits &= bits - 1) {
      noteNonzero(reader, next + static_cast<unsigned>(std::countr_zero(bits)) / 2);
    }
    reader.pos += 16;
    next += 8;
  }
  while (reader.end - reader.pos >= 2 && next < count && isDigit(bytes[reader.pos]) &&
         !isDigit(bytes[reader.pos + 1])) {
    cells[next] = bytes[reader.pos] - '0';
    if (cells[next] != 0 && noting(reader)) {
      noteNonzero(reader, next);
    }
    ++next;
    reader.pos += 2;
  }
  return next;
}

// One number by the general rule, then the skip of one byte. False when the
// input ended before any digit.
bool takeOneNumber(ChunkReader& reader, std::int32_t* cells, std::uint64_t next) {
  ChunkSource source{reader};
  const Converted number = convertNumber(source);
  if (number.kind == Conversion::EndOfInput) {
    return false;
  }
  if (number.kind == Conversion::Number) {
    cells[next] = number.value;
    if (number.value != 0 && noting(reader)) {
      noteNonzero(reader, next);
    }
  }
  if (source.peek() >= 0) {
    source.advance();
  }
  return true;
}

constexpr std::size_t kTile = 32;

// Whether cells (r, c) for r in rows r0..r0+3 and c in columns c0..c0+3 are
// below 2 and equal to their mirrors (c, r). The four columns of the block are
// contiguous runs of four; so are the four columns of the mirror block, which a
// 4 x 4 transpose lines up with them.
bool blockUsable(const std::int32_t* cells, std::size_t size, std::size_t r0, std::size_t c0) {
#if defined(__SSE2__)
  auto load = [&](std::size_t row, std::size_t column) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + column * size + row));
  };
  const __m128i m0 = load(c0, r0), m1 = load(c0, r0 + 1), m2 = load(c0, r0 + 2), m3 = load(c0, r0 + 3);
  const __m128i t01 = _mm_unpacklo_epi32(m0, m1), t23 = _mm_unpacklo_epi32(m2, m3);
  const __m128i u01 = _mm_unpackhi_epi32(m0, m1), u23 = _mm_unpackhi_epi32(m2, m3);
  const __m128i mirrors[4] = {_mm_unpacklo_epi64(t01, t23), _mm_unpackhi_epi64(t01, t23),
                              _mm_unpacklo_epi64(u01, u23), _mm_unpackhi_epi64(u01, u23)};
  const __m128i two = _mm_set1_epi32(2);
  __m128i good = _mm_set1_epi32(-1);
  for (std::size_t k = 0; k < 4; ++k) {
    const __m128i block = load(r0, c0 + k);
    good =
        _mm_and_si128(good, _mm_and_si128(_mm_cmpeq_epi32(block, mirrors[k]), _mm_cmplt_epi32(block, two)));
  }
  return _mm_movemask_epi8(good) == 0xFFFF;
#else
  bool usable = true;
  for (std::size_t column = c0; column < c0 + 4; ++column) {
    for (std::size_t row = r0; row < r0 + 4; ++row) {
      const std::int32_t a = cells[column * size + row];
      usable = usable && a == cells[row * size + column] && a < 2;
    }
  }
  return usable;
#endif
}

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

}  // namespace

MatrixRead readCells(std::FILE* file, std::int32_t* cells, std::uint64_t count, std::size_t chunkBytes,
                     NonzeroCells* nonzero) {
  ChunkReader reader{file, nonzero, chunkBytes, std::vector<char>(chunkBytes + kLookahead), 0, 0, false};
  std::uint64_t next = 0;
  while (next < count) {
    if (reader.end - reader.pos < kLookahead && !reader.atEnd) {
      refill(reader);
    }
    next = takeSingleDigits(reader, cells, next, count);
    if (next == count) {
      break;
    }
    if (!takeOneNumber(reader, cells, next)) {
      return MatrixRead::Short;
    }
    ++next;
  }
  return MatrixRead::Complete;
}

MatrixRead readMatrix(RunState& state, std::FILE* matrixFile) {
  const auto points = static_cast<std::uint64_t>(state.size);
  NonzeroCells& nonzero = state.storage.nonzero;
  nonzero = NonzeroCells{NonzeroCells::Listing::Listed, sparseLimit(state.size), {}};
  return readCells(matrixFile, state.storage.matrix.get(), points * points, kMatrixChunkBytes, &nonzero);
}

// Walks the matrix in pairs of square tiles, one below the diagonal and its
// mirror above it, so that the side read across columns stays in cache; a
// plain double loop would take a cache miss per cell on that side.
bool checkCells(const std::int32_t* cells, std::int32_t size) {
  const auto n = static_cast<std::size_t>(size);
  for (std::size_t point = 0; point < n; ++point) {
    if (cells[point * n + point] != 0) {
      return false;
    }
  }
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

bool checkMatrix(const RunState& state) { return checkCells(state.storage.matrix.get(), state.size); }

}  // namespace chemins
