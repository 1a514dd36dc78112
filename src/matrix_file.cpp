#include "matrix_file.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "console_number.h"
#include "matrix_builder.h"
#include "simd/simd.h"

namespace chemins {

namespace {

// The fast path looks at windows of 64 bytes, 32 numbers of one digit and
// one separator, at most this many at a time; in any other layout, at most
// kMostNumbers numbers at a time.
constexpr std::size_t kWindow = kWindowBytes;
constexpr std::size_t kMostWindows = 1024;
constexpr std::size_t kMostNumbers = 4096;

// The bytes at hand are window[pos, end). The reader asks for more only when
// pos has reached end, so nothing that has arrived is ever waited on twice.
struct ByteReader {
  const MatrixInput& input;
  SystemBytes owned;
  char* buffer = nullptr;  // the input's, or owned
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
  reader.window = reader.buffer;
  for (;;) {
    const platform::ByteCount got =
        input.offset < 0
            ? input.read(input.fd, reader.buffer, input.chunkBytes, input.readContext)
            : input.readAt(input.fd, reader.buffer,
                           static_cast<std::size_t>(
                               std::min<std::uint64_t>(input.chunkBytes, input.length - reader.taken)),
                           static_cast<std::uint64_t>(input.offset) + reader.taken, input.readContext);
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
  reader.window = reader.buffer;
  for (;;) {
    const std::size_t got = std::fread(reader.buffer, 1, reader.input.chunkBytes, stream);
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

// Whole windows of 32 numbers, as long as they come and fit in the column;
// returns how many numbers were taken. In the Bits form their 1s go straight
// into the column's words.
std::int32_t takeWholeWindows(MatrixBuilder& matrix, const SimdKernels& simd, const char* bytes,
                              std::size_t windows, const Cursor& at) {
  if (matrix.graph.form == CellForm::Bits) {
    const auto row = static_cast<std::uint32_t>(at.row);
    const PlainRun run = simd.plainRun(bytes, std::min(windows, kMostWindows),
                                       openOnes(matrix, at.column) + row / 64, row % 64);
    if (run.count != 0) {
      noteOnes(matrix, at.column, at.row + static_cast<std::int32_t>(run.first),
               at.row + static_cast<std::int32_t>(run.last), run.count);
    }
    return static_cast<std::int32_t>(32 * run.windows);
  }
  std::uint32_t ones[kMostWindows];
  const std::size_t plain = simd.plainWindows(bytes, std::min(windows, kMostWindows), ones);
  for (std::size_t window = 0; window < plain; ++window) {
    storeOnes(matrix, at.row + static_cast<std::int32_t>(32 * window), at.column, ones[window]);
  }
  return static_cast<std::int32_t>(32 * plain);
}

// "-1" and a byte that is not a digit, all at hand: the general rule would
// give -1 and skip that byte. The networks whose links are -1 have one every
// few hundred numbers, each of which would otherwise cost the window it breaks
// twice over and a general conversion.
bool minusOneAhead(const ByteReader& reader) {
  const char* at = reader.window + reader.pos;
  return reader.end - reader.pos >= 3 && at[0] == '-' && at[1] == '1' && (at[2] < '0' || at[2] > '9');
}

enum class Step { Taken, EndOfInput, NoMemory };

// One number by the general rule, then the skip of one byte, which the
// conversion has already seen; a -1 needs no conversion.
Step takeOneNumber(MatrixBuilder& matrix, ByteReader& reader, const Cursor& at) {
  if (minusOneAhead(reader)) {
    reader.pos += 3;
    return storeMinusOne(matrix, at.row, at.column) ? Step::Taken : Step::NoMemory;
  }
  ReaderSource source{reader};
  const Converted number = convertNumber(source);
  if (number.kind == Conversion::EndOfInput) {
    return Step::EndOfInput;
  }
  if (number.kind == Conversion::Number && !storeValue(matrix, at.row, at.column, number.value)) {
    return Step::NoMemory;
  }
  ReadFindings& found = matrix.found;
  found.strayCharacters += number.kind == Conversion::NotANumber ? 1 : 0;
  found.saturatedNumbers += number.saturated ? 1 : 0;
  const std::uint64_t taken = at.cell - static_cast<std::uint64_t>(matrix.firstRow);
  if ((number.kind == Conversion::NotANumber || number.saturated) && taken < found.firstIrregular) {
    found.firstIrregular = taken;
  }
  if (reader.pos < reader.end) {
    ++reader.pos;
  }
  return Step::Taken;
}

// The 1s and -1s of `count` consecutive cells of the open column from `row`
// on, in row order.
bool storeNumbers(MatrixBuilder& matrix, const Cursor& at, const std::uint64_t* ones,
                  const std::uint64_t* minusOnes, std::size_t count) {
  for (std::size_t word = 0; 64 * word < count; ++word) {
    const std::int32_t row = at.row + static_cast<std::int32_t>(64 * word);
    std::uint64_t plus = ones[word];
    for (std::uint64_t minus = minusOnes[word]; minus != 0; minus &= minus - 1) {
      const int bit = std::countr_zero(minus);
      const std::uint64_t before = (std::uint64_t{1} << bit) - 1;
      storeOnes(matrix, row, at.column, plus & before);
      plus &= ~before;
      if (!storeMinusOne(matrix, row + bit, at.column)) {
        return false;
      }
    }
    storeOnes(matrix, row, at.column, plus);
  }
  return true;
}

// The even bits of `bits` packed into the low half, in their order.
std::uint64_t evenBits(std::uint64_t bits) {
  bits &= 0x5555555555555555;
  bits = (bits | bits >> 1) & 0x3333333333333333;
  bits = (bits | bits >> 2) & 0x0F0F0F0F0F0F0F0F;
  bits = (bits | bits >> 4) & 0x00FF00FF00FF00FF;
  bits = (bits | bits >> 8) & 0x0000FFFF0000FFFF;
  return (bits | bits >> 16) & 0xFFFFFFFF;
}

// The plain numbers that open a window that is not plain, then the -1 after
// them when the general rule would read one there (minusOneAhead): the usual
// layout of a network whose links are -1, which then stays on the fast path.
// Returns the numbers taken, at most `room`; 0 when the window does not go
// on so.
std::int32_t takeMinusOneWindow(MatrixBuilder& matrix, const SimdKernels& simd, ByteReader& reader,
                                const Cursor& at, std::uint64_t room, bool& noMemory) {
  const WindowMasks masks = simd.classifyWindow(reader.window + reader.pos);
  // A number is plain when its even byte is a 0 or a 1 and the odd one after
  // it no digit; with every odd bit set, the first clear bit is the first
  // number that is not plain, at twice its index.
  const std::uint64_t plain = (masks.bits & ~(masks.digits >> 1)) | 0xAAAAAAAAAAAAAAAA;
  const auto before = static_cast<std::size_t>(std::countr_one(plain)) / 2;
  if (before >= room || before == 32) {
    return 0;
  }
  const std::size_t pos = reader.pos;
  reader.pos += 2 * before;
  if (!minusOneAhead(reader)) {
    reader.pos = pos;
    return 0;
  }
  reader.pos += 3;
  const std::uint64_t onesBefore = masks.ones & ((std::uint64_t{1} << (2 * before)) - 1);
  if (onesBefore != 0) {
    storeOnes(matrix, at.row, at.column, evenBits(onesBefore));
  }
  noMemory = !storeMinusOne(matrix, at.row + static_cast<std::int32_t>(before), at.column);
  return static_cast<std::int32_t>(before + 1);
}

// The numbers of any layout that readNumbers takes, at most `room`.
std::int32_t takeNumbers(MatrixBuilder& matrix, const SimdKernels& simd, ByteReader& reader, const Cursor& at,
                         std::uint64_t room, bool& noMemory) {
  std::uint64_t ones[kMostNumbers / 64];
  std::uint64_t minusOnes[kMostNumbers / 64];
  const NumberRun run = simd.readNumbers(
      reader.window + reader.pos, reader.end - reader.pos,
      static_cast<std::size_t>(std::min<std::uint64_t>(room, kMostNumbers)), ones, minusOnes);
  noMemory = !storeNumbers(matrix, at, ones, minusOnes, run.numbers);
  reader.pos += run.bytes;
  return static_cast<std::int32_t>(run.numbers);
}

// Numbers 0, 1 and -1 from the bytes at hand, up to the end of the column:
// whole windows of the usual layout, each -1 between them, then any other
// layout; returns how many were taken, 0 when the next number needs the
// general rule. It stops once a cell has made the matrix unusable, as the
// reader checks between two calls.
std::int32_t takeFast(MatrixBuilder& matrix, const SimdKernels& simd, ByteReader& reader, const Cursor& at,
                      std::uint64_t count, bool& noMemory) {
  if (reader.end - reader.pos < kWindow) {
    return 0;
  }
  const std::uint64_t room =
      std::min<std::uint64_t>(count - at.cell, static_cast<std::uint64_t>(matrix.graph.size - at.row));
  std::int32_t taken = 0;
  for (;;) {
    const Cursor here{at.row + taken, at.column, at.cell + static_cast<std::uint64_t>(taken)};
    const std::uint64_t left = room - static_cast<std::uint64_t>(taken);
    const std::size_t windows =
        std::min<std::size_t>((reader.end - reader.pos) / kWindow, static_cast<std::size_t>(left / 32));
    const std::int32_t whole =
        windows == 0 ? 0 : takeWholeWindows(matrix, simd, reader.window + reader.pos, windows, here);
    reader.pos += 2 * static_cast<std::size_t>(whole);
    taken += whole;
    if (static_cast<std::size_t>(whole) == 32 * windows && taken > 0) {
      return taken;
    }
    const Cursor next{here.row + whole, at.column, here.cell + static_cast<std::uint64_t>(whole)};
    const std::uint64_t rest = left - static_cast<std::uint64_t>(whole);
    const std::int32_t minusOne =
        windows == 0 ? 0 : takeMinusOneWindow(matrix, simd, reader, next, rest, noMemory);
    if (minusOne == 0) {
      return taken + takeNumbers(matrix, simd, reader, next, rest, noMemory);
    }
    taken += minusOne;
    if (noMemory || matrix.found.settledUnusable || reader.end - reader.pos < kWindow) {
      return taken;
    }
  }
}

// The cells of every column of `matrix` (the columns of a part are fewer),
// counted in its findings.
MatrixRead readCells(MatrixBuilder& matrix, ByteReader& reader, ReadMode mode, Cursor& at) {
  const SimdKernels& simd = chemins::simd();
  const std::int32_t size = matrix.graph.size;
  const std::uint64_t count = static_cast<std::uint64_t>(size) * matrix.graph.shapes.size();
  while (at.cell < count) {
    if (matrix.found.settledUnusable && mode == ReadMode::StopWhenUnusable) {
      return MatrixRead::Unusable;
    }
    if (at.column != matrix.openColumn && !openColumn(matrix, at.column)) {
      return MatrixRead::NoMemory;
    }
    bool noMemory = false;
    const std::int32_t taken = takeFast(matrix, simd, reader, at, count, noMemory);
    if (noMemory) {
      return MatrixRead::NoMemory;
    }
    if (taken > 0) {
      moveOn(at, size, taken);
      continue;
    }
    const Step step = takeOneNumber(matrix, reader, at);
    if (step == Step::NoMemory) {
      return MatrixRead::NoMemory;
    }
    if (step == Step::EndOfInput || reader.failed) {
      return reader.failed ? MatrixRead::Failed : MatrixRead::Short;
    }
    moveOn(at, size, 1);
  }
  return matrix.found.settledUnusable ? MatrixRead::Unusable : MatrixRead::Complete;
}

// From the part's first row on; the numbers taken are counted from there.
MatrixRead readAll(MatrixBuilder& matrix, ByteReader& reader, ReadMode mode) {
  const auto first = static_cast<std::uint64_t>(matrix.firstRow);
  Cursor at{matrix.firstRow, 0, first};
  const MatrixRead read = readCells(matrix, reader, mode, at);
  matrix.found.cellsRead = at.cell - first;
  return read;
}

}  // namespace

platform::ByteCount readDescriptor(int fd, void* bytes, std::size_t length, void*) {
  return platform::readSome(fd, bytes, length);
}

platform::ByteCount readDescriptorAt(int fd, void* bytes, std::size_t length, std::uint64_t offset, void*) {
  return platform::readAt(fd, bytes, length, offset);
}

MatrixRead fillFrom(MatrixBuilder& builder, const MatrixInput& input, ReadMode mode) {
  assert(builder.graph.size >= 1 && !builder.graph.shapes.empty() && input.chunkBytes >= 1);
  ByteReader reader{input, nullptr};
  if ((input.fd >= 0 || input.stream != nullptr) && (reader.buffer = input.buffer) == nullptr) {
    reader.owned = systemBytes(input.chunkBytes);
    reader.buffer = reader.owned.get();
    if (reader.buffer == nullptr) {
      return MatrixRead::NoMemory;
    }
  }
  const MatrixRead read = readAll(builder, reader, mode);
  return endBuild(builder, read == MatrixRead::Complete) ? read : MatrixRead::NoMemory;
}

// The builder holds the matrix while it reads, and gives it back.
MatrixReading fillMatrix(Matrix& matrix, const MatrixInput& input, ReadMode mode) {
  MatrixBuilder builder;
  startBuild(builder, std::move(matrix));
  const MatrixRead read = fillFrom(builder, input, mode);
  matrix = std::move(builder.graph);
  return {read, builder.found};
}

}  // namespace chemins
