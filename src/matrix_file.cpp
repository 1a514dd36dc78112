#include "matrix_file.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <memory>
#include <new>

#include "console_number.h"
#include "digit_runs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CHEMINS_X86_READER 1
#endif

namespace chemins {

namespace {

// The fast path looks at 64 bytes, 32 numbers of one digit and one separator.
constexpr std::size_t kWindow = 64;
constexpr std::uint64_t kEvenBits = 0x5555555555555555;

// The bytes at hand are window[pos, end). The reader asks for more only when
// pos has reached end, so nothing that has arrived is ever waited on twice.
struct ByteReader {
  const MatrixInput& input;
  SystemBytes buffer;
  const char* window = nullptr;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool atEnd = false;
  bool failed = false;    // a read error, which ends the input too
  std::size_t taken = 0;  // of the memory, or of a range of a file
};

// One read of what has arrived, at most a chunk; for a range of a file, the
// next piece of the range.
std::size_t readFromDescriptor(ByteReader& reader) {
  const MatrixInput& input = reader.input;
  reader.window = reader.buffer.get();
  for (;;) {
    const ssize_t got =
        input.offset < 0
            ? input.read(input.fd, reader.buffer.get(), input.chunkBytes, input.readContext)
            : ::pread(input.fd, reader.buffer.get(),
                      static_cast<std::size_t>(
                          std::min<std::uint64_t>(input.chunkBytes, input.length - reader.taken)),
                      static_cast<off_t>(static_cast<std::uint64_t>(input.offset) + reader.taken));
    if (got >= 0) {
      reader.taken += static_cast<std::size_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      reader.failed = true;
      return 0;
    }
  }
}

// The same from a stream, which has no descriptor to read.
std::size_t readFromStream(ByteReader& reader) {
  std::FILE* const stream = reader.input.stream;
  reader.window = reader.buffer.get();
  for (;;) {
    const std::size_t got = std::fread(reader.buffer.get(), 1, reader.input.chunkBytes, stream);
    if (got != 0 || std::ferror(stream) == 0) {
      return got;
    }
    if (errno != EINTR) {
      reader.failed = true;
      return 0;
    }
    std::clearerr(stream);
  }
}

std::size_t readSome(ByteReader& reader) {
  const MatrixInput& input = reader.input;
  if (input.fd >= 0) {
    return readFromDescriptor(reader);
  }
  if (input.stream != nullptr) {
    return readFromStream(reader);
  }
  const std::size_t step = std::min(input.chunkBytes, input.memory.size() - reader.taken);
  reader.window = input.memory.data() + reader.taken;
  reader.taken += step;
  return step;
}

// Called with every byte at hand taken. A read error ends the input as the
// end of the file does, and is told apart once the reading stops.
void refill(ByteReader& reader) {
  reader.pos = 0;
  reader.end = readSome(reader);
  reader.atEnd = reader.end == 0;
}

struct ReaderSource {
  ByteReader& reader;
  int peek() {
    if (reader.pos == reader.end && !reader.atEnd) {
      refill(reader);
    }
    return reader.pos < reader.end ? static_cast<unsigned char>(reader.window[reader.pos]) : -1;
  }
  void advance() { ++reader.pos; }
};

// Where the next cell goes.
struct Cursor {
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::uint64_t cell = 0;
};

void moveOn(Cursor& at, std::int32_t size, std::int32_t cells) {
  at.row += cells;
  at.cell += static_cast<std::uint64_t>(cells);
  if (at.row == size) {
    at.row = 0;
    ++at.column;
  }
}

struct ByteMasks {
  std::uint64_t digits;  // byte k is a digit
  std::uint64_t bits;    // byte k is 0 or 1
  std::uint64_t ones;    // byte k is 1
};

ByteMasks classify(const char* bytes) {
#if defined(__SSE2__)
  ByteMasks masks{0, 0, 0};
  for (int part = 0; part < 4; ++part) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const __m128i offsets = _mm_sub_epi8(block, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets);
    const __m128i bit = _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(1)), offsets);
    const __m128i one = _mm_cmpeq_epi8(offsets, _mm_set1_epi8(1));
    const int shift = 16 * part;
    masks.digits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(digit))) << shift;
    masks.bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bit))) << shift;
    masks.ones |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(one))) << shift;
  }
  return masks;
#else
  ByteMasks masks{0, 0, 0};
  for (std::size_t k = 0; k < kWindow; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    masks.digits |= isDigit(bytes[k]) ? bit : 0;
    masks.bits |= bytes[k] == '0' || bytes[k] == '1' ? bit : 0;
    masks.ones |= bytes[k] == '1' ? bit : 0;
  }
  return masks;
#endif
}

// The even bits of `mask`, packed: bit k of the result is bit 2k.
std::uint64_t packEvenBits(std::uint64_t mask) {
  mask &= kEvenBits;
  mask = (mask | (mask >> 1)) & 0x3333333333333333;
  mask = (mask | (mask >> 2)) & 0x0F0F0F0F0F0F0F0F;
  mask = (mask | (mask >> 4)) & 0x00FF00FF00FF00FF;
  mask = (mask | (mask >> 8)) & 0x0000FFFF0000FFFF;
  return (mask | (mask >> 16)) & 0x00000000FFFFFFFF;
}

// Takes the leading numbers of the window that are a 0 or a 1 followed by a
// non-digit, at most `limit`; returns how many. A digit followed by a
// non-digit is a whole number, and the skip after it takes the separator.
std::int32_t takeBits(Matrix& matrix, const char* bytes, const Cursor& at, std::int32_t limit) {
  const ByteMasks masks = classify(bytes);
  const std::uint64_t pairs = masks.bits & ~(masks.digits >> 1) & kEvenBits;
  const std::uint64_t broken = ~pairs & kEvenBits;
  const std::int32_t taken = std::min(broken == 0 ? 32 : std::countr_zero(broken) / 2, limit);
  if (taken > 0) {
    const std::uint64_t keep = (std::uint64_t{1} << taken) - 1;
    storeOnes(matrix, at.row, at.column, packEvenBits(masks.ones) & keep);
  }
  return taken;
}

// The same as plainRun<true>, with the widest loads.
#if defined(CHEMINS_X86_READER)
[[gnu::target("avx2"), gnu::always_inline]] inline bool wholeWindowAvx2(const char* bytes,
                                                                        std::uint32_t& ones) {
  const __m256i evens = _mm256_set1_epi16(0x00FF);
  __m256i good = _mm256_set1_epi8(-1);
  __m256i halves[2];
  for (int k = 0; k < 2; ++k) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * k));
    const __m256i offsets = _mm256_sub_epi8(block, _mm256_set1_epi8('0'));
    const __m256i bit = _mm256_cmpeq_epi8(_mm256_min_epu8(offsets, _mm256_set1_epi8(1)), offsets);
    const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(offsets, _mm256_set1_epi8(9)), offsets);
    good = _mm256_and_si256(good, _mm256_or_si256(_mm256_and_si256(bit, evens),
                                                  _mm256_andnot_si256(digit, _mm256_slli_epi16(evens, 8))));
    halves[k] = _mm256_and_si256(offsets, evens);
  }
  // The pack works within each 128-bit lane; the permutation puts the four
  // quarters back in order.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(halves[0], halves[1]), 0xD8);
  ones = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(packed, 7)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(good)) == 0xFFFFFFFF;
}
#endif

// Whole windows of 32 numbers, as long as they come and fit in the column:
// where the next window starts does not depend on what this one holds, so
// the loads run ahead of the work. Returns how many numbers were taken.
template <bool (*WholeWindow)(const char*, std::uint32_t&)>
[[gnu::always_inline]] inline std::int32_t takeWindowsWith(Matrix& matrix, const char* bytes,
                                                           std::size_t windows, const Cursor& at) {
  std::size_t window = 0;
  for (; window < windows; ++window) {
    std::uint32_t ones = 0;
    if (!WholeWindow(bytes + kWindow * window, ones)) {
      break;
    }
    storeOnes(matrix, at.row + static_cast<std::int32_t>(32 * window), at.column, ones);
  }
  return static_cast<std::int32_t>(32 * window);
}

#if defined(CHEMINS_X86_READER)
// The same loop built for AVX2: the compilers inline the AVX2 window only
// into a function built for it.
[[gnu::target("avx2")]] std::int32_t takeWindowsAvx2(Matrix& matrix, const char* bytes, std::size_t windows,
                                                     const Cursor& at) {
  std::size_t window = 0;
  for (; window < windows; ++window) {
    std::uint32_t ones = 0;
    if (!wholeWindowAvx2(bytes + kWindow * window, ones)) {
      break;
    }
    storeOnes(matrix, at.row + static_cast<std::int32_t>(32 * window), at.column, ones);
  }
  return static_cast<std::int32_t>(32 * window);
}
#endif

// The whole windows with the widest loads the processor has.
std::int32_t takeWholeWindows(Matrix& matrix, const char* bytes, std::size_t windows, const Cursor& at,
                              bool avx2) {
#if defined(CHEMINS_X86_READER)
  if (avx2) {
    return takeWindowsAvx2(matrix, bytes, windows, at);
  }
#endif
  static_cast<void>(avx2);
  return takeWindowsWith<plainRun<true>>(matrix, bytes, windows, at);
}

enum class Step { Taken, EndOfInput, NoMemory };

// One number by the general rule, then the skip of one byte, which the
// conversion has already seen.
Step takeOneNumber(Matrix& matrix, ByteReader& reader, const Cursor& at) {
  ReaderSource source{reader};
  const Converted number = convertNumber(source);
  if (number.kind == Conversion::EndOfInput) {
    return Step::EndOfInput;
  }
  if (number.kind == Conversion::Number && !storeValue(matrix, at.row, at.column, number.value)) {
    return Step::NoMemory;
  }
  matrix.strayCharacters += number.kind == Conversion::NotANumber ? 1 : 0;
  matrix.saturatedNumbers += number.saturated ? 1 : 0;
  if ((number.kind == Conversion::NotANumber || number.saturated) && at.cell < matrix.firstIrregular) {
    matrix.firstIrregular = at.cell;
  }
  if (reader.pos < reader.end) {
    ++reader.pos;
  }
  return Step::Taken;
}

// Numbers of one digit 0 or 1 from the bytes at hand, whole windows first;
// returns how many were taken, 0 when the next number needs the general rule.
std::int32_t takeFast(Matrix& matrix, ByteReader& reader, const Cursor& at, std::uint64_t count, bool avx2) {
  if (reader.end - reader.pos < kWindow) {
    return 0;
  }
  const std::uint64_t room =
      std::min<std::uint64_t>(count - at.cell, static_cast<std::uint64_t>(matrix.size - at.row));
  const std::size_t windows =
      std::min<std::size_t>((reader.end - reader.pos) / kWindow, static_cast<std::size_t>(room / 32));
  const std::int32_t whole =
      windows == 0 ? 0 : takeWholeWindows(matrix, reader.window + reader.pos, windows, at, avx2);
  return whole > 0 ? whole
                   : takeBits(matrix, reader.window + reader.pos, at,
                              static_cast<std::int32_t>(std::min<std::uint64_t>(32, room)));
}

// The cells of every column of `matrix` (the columns of a part are fewer),
// counted in matrix.cellsRead.
MatrixRead readCells(Matrix& matrix, ByteReader& reader, ReadMode mode, Cursor& at) {
#if defined(CHEMINS_X86_READER)
  const bool avx2 = __builtin_cpu_supports("avx2");
#else
  const bool avx2 = false;
#endif
  const std::uint64_t count = static_cast<std::uint64_t>(matrix.size) * matrix.shapes.size();
  while (at.cell < count) {
    if (matrix.settledUnusable && mode == ReadMode::StopWhenUnusable) {
      return MatrixRead::Unusable;
    }
    if (at.column != matrix.openColumn && !openColumn(matrix, at.column)) {
      return MatrixRead::NoMemory;
    }
    const std::int32_t taken = takeFast(matrix, reader, at, count, avx2);
    if (taken > 0) {
      reader.pos += 2 * static_cast<std::size_t>(taken);
      moveOn(at, matrix.size, taken);
      continue;
    }
    const Step step = takeOneNumber(matrix, reader, at);
    if (step == Step::NoMemory) {
      return MatrixRead::NoMemory;
    }
    if (step == Step::EndOfInput || reader.failed) {
      return reader.failed ? MatrixRead::Failed : MatrixRead::Short;
    }
    moveOn(at, matrix.size, 1);
  }
  return matrix.settledUnusable ? MatrixRead::Unusable : MatrixRead::Complete;
}

MatrixRead readAll(Matrix& matrix, ByteReader& reader, ReadMode mode) {
  Cursor at;
  const MatrixRead read = readCells(matrix, reader, mode, at);
  matrix.cellsRead = at.cell;
  return read;
}

}  // namespace

ssize_t readDescriptor(int fd, void* bytes, std::size_t length, void*) { return ::read(fd, bytes, length); }

MatrixRead fillMatrix(Matrix& matrix, const MatrixInput& input, ReadMode mode) {
  assert(matrix.size >= 1 && !matrix.shapes.empty() && input.chunkBytes >= 1);
  ByteReader reader{input, nullptr};
  if (input.fd >= 0 || input.stream != nullptr) {
    reader.buffer = systemBytes(input.chunkBytes);
    if (!reader.buffer) {
      return MatrixRead::NoMemory;
    }
  }
  const MatrixRead read = readAll(matrix, reader, mode);
  if (!closeColumns(matrix) || (read == MatrixRead::Complete && !finishColumns(matrix))) {
    return MatrixRead::NoMemory;
  }
  return read;
}

}  // namespace chemins
