#include "matrix_file.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>
#include <new>

#include "console_number.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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
  std::unique_ptr<char[]> buffer;
  const char* window = nullptr;
  std::size_t pos = 0;
  std::size_t end = 0;
  std::size_t memoryTaken = 0;
  bool atEnd = false;
};

std::size_t readSome(ByteReader& reader) {
  const MatrixInput& input = reader.input;
  if (input.fd < 0 && input.stream == nullptr) {
    const std::size_t step = std::min(input.chunkBytes, input.memory.size() - reader.memoryTaken);
    reader.window = input.memory.data() + reader.memoryTaken;
    reader.memoryTaken += step;
    return step;
  }
  reader.window = reader.buffer.get();
  if (input.fd < 0) {
    return std::fread(reader.buffer.get(), 1, input.chunkBytes, input.stream);
  }
  for (;;) {
    const ssize_t got = ::read(input.fd, reader.buffer.get(), input.chunkBytes);
    if (got >= 0 || errno != EINTR) {
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  }
}

// Called with every byte at hand taken. A read error ends the input like the
// end of the file does.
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
  if (reader.pos < reader.end) {
    ++reader.pos;
  }
  return Step::Taken;
}

std::int32_t cellsLeftInColumn(const Matrix& matrix, const Cursor& at, std::uint64_t count) {
  const auto left = static_cast<std::int32_t>(std::min<std::uint64_t>(32, count - at.cell));
  return std::min(left, matrix.size - at.row);
}

MatrixRead readAll(Matrix& matrix, ByteReader& reader, ReadMode mode) {
  const auto n = static_cast<std::uint64_t>(matrix.size);
  const std::uint64_t count = n * n;
  Cursor at;
  while (at.cell < count) {
    if (matrix.settledUnusable && mode == ReadMode::StopWhenUnusable) {
      return MatrixRead::Unusable;
    }
    if (reader.end - reader.pos >= kWindow) {
      const std::int32_t taken =
          takeBits(matrix, reader.window + reader.pos, at, cellsLeftInColumn(matrix, at, count));
      if (taken > 0) {
        reader.pos += 2 * static_cast<std::size_t>(taken);
        moveOn(at, matrix.size, taken);
        continue;
      }
    }
    const Step step = takeOneNumber(matrix, reader, at);
    if (step != Step::Taken) {
      return step == Step::EndOfInput ? MatrixRead::Short : MatrixRead::NoMemory;
    }
    moveOn(at, matrix.size, 1);
  }
  return matrix.settledUnusable ? MatrixRead::Unusable : MatrixRead::Complete;
}

}  // namespace

MatrixRead readCells(Matrix& matrix, const MatrixInput& input, ReadMode mode) {
  ByteReader reader{input, nullptr};
  if (input.fd >= 0 || input.stream != nullptr) {
    reader.buffer.reset(new (std::nothrow) char[input.chunkBytes]);
    if (!reader.buffer) {
      return MatrixRead::NoMemory;
    }
  }
  const MatrixRead read = readAll(matrix, reader, mode);
  if (read == MatrixRead::Complete && !finishColumns(matrix)) {
    return MatrixRead::NoMemory;
  }
  return read;
}

MatrixRead readMatrix(RunState& state, std::FILE* matrixFile, ReadMode mode) {
  MatrixInput input;
  input.fd = ::fileno(matrixFile);
  input.stream = input.fd < 0 ? matrixFile : nullptr;
  return readCells(state.storage.matrix, input, mode);
}

}  // namespace chemins
