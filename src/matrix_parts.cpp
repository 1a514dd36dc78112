#include "matrix_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cores.h"

namespace chemins {

namespace {

struct Part {
  std::uint64_t begin = 0;  // offsets in the file
  std::uint64_t end = 0;
  std::uint32_t firstSlot = 0;
  std::int32_t columns = 0;
  Matrix cells;
  MatrixRead read = MatrixRead::NoMemory;
};

// The offset just after the first line feed from `from` on, or `end`.
std::uint64_t nextLineStart(int fd, std::uint64_t from, std::uint64_t end) {
  char bytes[4096];
  while (from < end) {
    const ssize_t got =
        ::pread(fd, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, end - from)),
                static_cast<off_t>(from));
    if (got <= 0) {
      if (got < 0 && errno == EINTR) {
        continue;
      }
      return end;
    }
    if (const void* feed = std::memchr(bytes, '\n', static_cast<std::size_t>(got))) {
      return from + static_cast<std::uint64_t>(static_cast<const char*>(feed) - bytes) + 1;
    }
    from += static_cast<std::uint64_t>(got);
  }
  return end;
}

// `count` parts of about the same length, each ending after a line feed, and
// the slots of each: as many as the columns its bytes can hold when every
// number takes two bytes, and two more. False when they would be many more
// than the matrix has columns: the file is not laid out as usual.
bool cutParts(std::vector<Part>& parts, int fd, std::uint64_t begin, std::uint64_t end, std::int32_t size) {
  const std::uint64_t length = end - begin;
  const auto count = static_cast<std::uint64_t>(parts.size());
  const std::uint64_t columnBytes = 2 * static_cast<std::uint64_t>(size);
  std::uint64_t slots = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    Part& part = parts[k];
    part.begin = k == 0 ? begin : parts[k - 1].end;
    part.end = k + 1 == count
                   ? end
                   : std::max(part.begin, nextLineStart(fd, begin + length * (k + 1) / count - 1, end));
    const std::uint64_t columns = (part.end - part.begin) / columnBytes + 2;
    part.firstSlot = static_cast<std::uint32_t>(slots);
    part.columns =
        static_cast<std::int32_t>(std::min<std::uint64_t>(columns, static_cast<std::uint64_t>(size) + 2));
    slots += static_cast<std::uint64_t>(part.columns);
    if (slots > 2 * static_cast<std::uint64_t>(size) + 2 * count) {
      return false;
    }
  }
  return true;
}

void readPart(Part& part, const Matrix& whole, const MatrixInput& input) {
  if (!createPart(part.cells, whole, part.firstSlot, part.columns)) {
    return;
  }
  MatrixInput range;
  range.fd = input.fd;
  range.chunkBytes = input.chunkBytes;
  range.offset = static_cast<std::int64_t>(part.begin);
  range.length = part.end - part.begin;
  part.read = fillMatrix(part.cells, range, ReadMode::Whole);
}

// Each thread takes the next part not yet taken, so that a thread that could
// not be started leaves its parts to the others.
void readParts(std::vector<Part>& parts, const Matrix& whole, const MatrixInput& input,
               std::atomic<std::size_t>& next) {
  for (std::size_t k = next++; k < parts.size(); k = next++) {
    readPart(parts[k], whole, input);
  }
}

void readAllParts(std::vector<Part>& parts, const Matrix& whole, const MatrixInput& input) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  try {
    threads.reserve(parts.size() - 1);
    for (std::size_t k = 1; k < parts.size(); ++k) {
      threads.emplace_back(readParts, std::ref(parts), std::cref(whole), std::cref(input), std::ref(next));
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  readParts(parts, whole, input, next);
  for (std::thread& thread : threads) {
    thread.join();
  }
}

// The columns of `part` that hold cells of the matrix, `before` numbers
// having come before it.
std::int32_t usedColumns(const Part& part, std::uint64_t before, std::int32_t size) {
  const auto n = static_cast<std::uint64_t>(size);
  const std::uint64_t left = before >= n * n ? 0 : n - before / n;
  return static_cast<std::int32_t>(std::min<std::uint64_t>(left, (part.cells.cellsRead + n - 1) / n));
}

std::uint64_t listedIn(const Matrix& part, std::int32_t columns) {
  return part.listedStart.empty() ? 0 : part.listedStart[static_cast<std::size_t>(columns)];
}

// Whether the parts can be placed as they are (see the header); a shortage
// in a part is reported as such.
std::optional<MatrixRead> checkParts(const std::vector<Part>& parts, const Matrix& whole) {
  const auto n = static_cast<std::uint64_t>(whole.size);
  std::uint64_t before = 0;
  std::uint64_t listed = 0;
  for (const Part& part : parts) {
    if (before >= n * n) {
      break;
    }
    if (part.read == MatrixRead::NoMemory && !part.cells.widenRefused) {
      return MatrixRead::NoMemory;
    }
    if (part.read != MatrixRead::Short || before % n != 0 || part.cells.firstIrregular < n * n - before) {
      return std::nullopt;
    }
    listed += listedIn(part.cells, usedColumns(part, before, whole.size));
    before += part.cells.cellsRead;
  }
  if (before < n * n || listed > whole.listedLimit) {
    return std::nullopt;
  }
  return MatrixRead::Complete;
}

// The used columns of one part into the whole, from `column` on.
void placePart(Matrix& whole, const Matrix& part, std::int32_t column, std::int32_t columns) {
  const std::uint64_t firstLink = whole.links.size();
  const std::uint64_t firstListed = whole.listed.size();
  for (std::int32_t j = 0; j < columns; ++j) {
    ColumnShape shape = part.shapes[static_cast<std::size_t>(j)];
    shape.firstLink += firstLink;
    whole.shapes[static_cast<std::size_t>(column + j)] = shape;
    if (!whole.listedStart.empty()) {
      whole.listedStart[static_cast<std::size_t>(column + j)] = firstListed + listedIn(part, j);
    }
  }
  whole.links.insert(whole.links.end(), part.links.begin(), part.links.end());
  whole.listed.insert(whole.listed.end(), part.listed.begin(),
                      part.listed.begin() + static_cast<std::ptrdiff_t>(listedIn(part, columns)));
}

// Nonzero diagonal entries and entries of 2 or more, which the parts could
// not settle without knowing their columns.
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

MatrixRead placeParts(Matrix& whole, const std::vector<Part>& parts) {
  const auto n = static_cast<std::size_t>(whole.size);
  bool minusOnes = false;
  try {
    bool listed = false;
    for (const Part& part : parts) {
      listed = listed || !part.cells.listed.empty();
    }
    if (listed) {
      whole.listedStart.assign(n + 1, 0);
    }
    std::uint64_t before = 0;
    for (const Part& part : parts) {
      const std::int32_t columns = usedColumns(part, before, whole.size);
      if (columns == 0) {
        continue;
      }
      placePart(whole, part.cells, static_cast<std::int32_t>(before / n), columns);
      ++whole.partsPlaced;
      for (std::int32_t j = 0; j < columns; ++j) {
        minusOnes = minusOnes || part.cells.shapes[static_cast<std::size_t>(j)].hasMinusOnes;
      }
      before += static_cast<std::uint64_t>(columns) * n;
    }
  } catch (const std::bad_alloc&) {
    return MatrixRead::NoMemory;
  }
  if (!whole.listedStart.empty()) {
    whole.listedStart[n] = whole.listed.size();
    whole.listedThrough = whole.size;
  }
  if (!minusOnes) {
    whole.minusOnes.reset();
  }
  whole.cellsRead = static_cast<std::uint64_t>(n) * n;
  whole.settledUnusable = unusableCells(whole);
  return whole.settledUnusable ? MatrixRead::Unusable : MatrixRead::Complete;
}

// The file's bytes from where it stands, when it is a regular file.
bool fileRange(int fd, std::uint64_t& begin, std::uint64_t& end) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at >= status.st_size) {
    return false;
  }
  begin = static_cast<std::uint64_t>(at);
  end = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// The whole matrix read in parts, or nothing when it must be read by one
// thread; `matrix` is then fresh again.
std::optional<MatrixRead> readInParts(Matrix& matrix, const MatrixInput& input) {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  if (!fileRange(input.fd, begin, end)) {
    return std::nullopt;
  }
  const std::uint64_t count =
      std::min<std::uint64_t>(input.threads, (end - begin) / std::max<std::uint64_t>(1, input.partBytes));
  const std::int32_t size = matrix.size;
  if (count < 2) {
    return std::nullopt;
  }
  std::optional<MatrixRead> read;
  {
    std::vector<Part> parts(static_cast<std::size_t>(count));
    if (!cutParts(parts, input.fd, begin, end, size)) {
      return std::nullopt;
    }
    const std::uint64_t slots = static_cast<std::uint64_t>(parts.back().firstSlot) +
                                static_cast<std::uint64_t>(parts.back().columns) + 1;
    if (createMatrix(matrix, size, slots)) {
      matrix.minusOnes =
          allocatePages(static_cast<std::uint64_t>(matrix.zeroSlot + 1) * matrix.wordsPerColumn * 8);
    }
    if (matrix.minusOnes) {
      readAllParts(parts, matrix, input);
      read = checkParts(parts, matrix);
      if (read == MatrixRead::Complete) {
        read = placeParts(matrix, parts);
      }
    }
  }
  if (!read && !createMatrix(matrix, size)) {
    return MatrixRead::NoMemory;
  }
  return read;
}

// Whether `fd` is a pipe or a FIFO, whose buffer is then grown to
// kPipeChunkBytes when it was smaller and the system allows it.
bool growPipe(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
    return false;
  }
  if (::fcntl(fd, F_GETPIPE_SZ) < static_cast<int>(kPipeChunkBytes)) {
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeChunkBytes));
  }
  return true;
}

}  // namespace

unsigned readerThreads() { return usableThreads(kReaderThreadCap); }

MatrixRead readMatrixInput(Matrix& matrix, const MatrixInput& input, ReadMode mode) {
  if (input.threads > 1 && input.fd >= 0 && input.offset < 0) {
    if (const std::optional<MatrixRead> read = readInParts(matrix, input)) {
      return *read;
    }
  }
  return fillMatrix(matrix, input, mode);
}

MatrixRead readMatrix(RunState& state, std::FILE* matrixFile, ReadMode mode) {
  MatrixInput input;
  input.fd = ::fileno(matrixFile);
  input.stream = input.fd < 0 ? matrixFile : nullptr;
  input.threads = readerThreads();
  if (input.fd >= 0 && growPipe(input.fd)) {
    input.chunkBytes = kPipeChunkBytes;
  }
  return readMatrixInput(state.storage.matrix, input, mode);
}

}  // namespace chemins
