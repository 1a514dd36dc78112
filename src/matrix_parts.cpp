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

// Where the parts stand between rounds: the parts read so far, in file
// order, and the numbers of those accepted.
struct Rounds {
  std::vector<Part> parts;
  std::uint64_t at = 0;   // where the next round starts, just after a line feed
  std::uint64_t end = 0;  // of the file
  std::uint64_t before = 0;
  std::uint64_t listed = 0;
  std::uint32_t nextSlot = 0;  // the first slot no part has
  std::size_t checked = 0;     // the parts accepted so far
};

// The offset just after the first line feed in [from, from + limit), `end`
// when the file ends first, nothing when no line feed comes that soon (or a
// read fails): the parts would then have to look too far for their edges.
std::optional<std::uint64_t> nextLineStart(const MatrixInput& input, std::uint64_t from, std::uint64_t end,
                                           std::uint64_t limit) {
  char bytes[4096];
  const std::uint64_t stop = end - from > limit ? from + limit : end;
  while (from < stop) {
    const ssize_t got = input.readAt(
        input.fd, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, stop - from)), from,
        input.readContext);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) {
        continue;
      }
      return got == 0 ? std::optional<std::uint64_t>(end) : std::nullopt;
    }
    if (const void* feed = std::memchr(bytes, '\n', static_cast<std::size_t>(got))) {
      return from + static_cast<std::uint64_t>(static_cast<const char*>(feed) - bytes) + 1;
    }
    from += static_cast<std::uint64_t>(got);
  }
  return stop == end ? std::optional<std::uint64_t>(end) : std::nullopt;
}

// How far a part's edge may be looked for past where it would fall: a few
// lines of the usual layout.
std::uint64_t lineLimit(std::int32_t size) { return 8 * static_cast<std::uint64_t>(size) + (64u << 10); }

// The columns a part of `bytes` may hold: as many as those bytes can hold
// when every number takes two bytes, and two more.
std::int32_t partColumns(std::uint64_t bytes, std::int32_t size) {
  const auto n = static_cast<std::uint64_t>(size);
  return static_cast<std::int32_t>(std::min<std::uint64_t>(bytes / (2 * n) + 2, n + 2));
}

// Appends `count` parts of about the same length over [rounds.at,
// regionEnd), each ending after a line feed (the last one after the first
// line feed from regionEnd - 1 on), with their slots from rounds.nextSlot.
// False when an edge is too far from where it would fall.
bool cutRound(Rounds& rounds, const MatrixInput& input, std::uint64_t regionEnd, std::uint64_t count,
              std::int32_t size) {
  const std::uint64_t begin = rounds.at;
  const std::uint64_t length = regionEnd - begin;
  std::uint64_t slot = rounds.nextSlot;
  for (std::uint64_t k = 0; k < count; ++k) {
    Part part;
    part.begin = k == 0 ? begin : rounds.parts.back().end;
    const std::uint64_t cut = begin + length * (k + 1) / count;
    const std::optional<std::uint64_t> edge = nextLineStart(input, cut - 1, rounds.end, lineLimit(size));
    if (!edge) {
      return false;
    }
    part.end = std::max(part.begin, *edge);
    part.columns = partColumns(part.end - part.begin, size);
    part.firstSlot = static_cast<std::uint32_t>(slot);
    slot += static_cast<std::uint64_t>(part.columns);
    rounds.parts.push_back(std::move(part));
  }
  return true;
}

void readPart(Part& part, const Matrix& whole, const MatrixInput& input) {
  if (!createPart(part.cells, whole, part.firstSlot, part.columns)) {
    return;
  }
  MatrixInput range;
  range.fd = input.fd;
  range.readAt = input.readAt;
  range.readContext = input.readContext;
  range.chunkBytes = input.chunkBytes;
  range.offset = static_cast<std::int64_t>(part.begin);
  range.length = part.end - part.begin;
  part.read = fillMatrix(part.cells, range, ReadMode::Whole);
}

struct PartsToRead {
  std::vector<Part>& parts;
  const Matrix& whole;
  const MatrixInput& input;
  std::atomic<std::size_t> next;
};

// Each thread takes the next part not yet taken.
void readParts(void* context, unsigned) {
  PartsToRead& toRead = *static_cast<PartsToRead*>(context);
  for (std::size_t k = toRead.next++; k < toRead.parts.size(); k = toRead.next++) {
    readPart(toRead.parts[k], toRead.whole, toRead.input);
  }
}

// The parts from `first` on, a thread for each.
void readAllParts(std::vector<Part>& parts, std::size_t first, const Matrix& whole,
                  const MatrixInput& input) {
  PartsToRead toRead{parts, whole, input, {first}};
  runTogether(static_cast<unsigned>(parts.size() - first), readParts, &toRead);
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

enum class Verdict { More, Whole, ReadAgain, NoMemory };

// Whether the parts not yet checked can be placed as they are (see the
// header): each starts on a column and has no irregular number among the
// cells, and each ran to the end of its bytes, except the one that reaches
// the last cell, which may have stopped there; a shortage in a part is
// reported as such.
Verdict checkRound(Rounds& rounds, const Matrix& whole) {
  const auto n = static_cast<std::uint64_t>(whole.size);
  for (; rounds.checked < rounds.parts.size(); ++rounds.checked) {
    const Part& part = rounds.parts[rounds.checked];
    if (part.read == MatrixRead::NoMemory && !part.cells.widenRefused) {
      return Verdict::NoMemory;
    }
    const std::uint64_t left = n * n - rounds.before;
    const bool reaches = part.cells.cellsRead >= left;
    const bool stopped = part.read == MatrixRead::Complete || part.read == MatrixRead::Unusable;
    if (rounds.before % n != 0 || part.cells.firstIrregular < left ||
        (part.read != MatrixRead::Short && !(reaches && stopped))) {
      return Verdict::ReadAgain;
    }
    rounds.listed += listedIn(part.cells, usedColumns(part, rounds.before, whole.size));
    rounds.before += part.cells.cellsRead;
    if (reaches) {
      return rounds.listed > whole.listedLimit ? Verdict::ReadAgain : Verdict::Whole;
    }
  }
  return Verdict::More;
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

// The slots the planes are made with: room for one round over the whole
// matrix and for every column again.
std::uint64_t slotsFor(std::int32_t size, unsigned threads) {
  const auto n = static_cast<std::uint64_t>(size);
  return 2 * n + (static_cast<std::uint64_t>(threads) + 1) * (lineLimit(size) / n + 4) + 1;
}

// The rest of the matrix as one part on the calling thread, from rounds.at to
// the end of the file, with just the columns left: its reader stops at the
// last cell, and reads at most one chunk past it.
void readRest(Rounds& rounds, const Matrix& whole, const MatrixInput& input) {
  Part part;
  part.begin = rounds.at;
  part.end = rounds.end;
  part.firstSlot = rounds.nextSlot;
  const auto n = static_cast<std::uint64_t>(whole.size);
  part.columns = static_cast<std::int32_t>((n * n - rounds.before) / n);
  rounds.parts.push_back(std::move(part));
  readAllParts(rounds.parts, rounds.parts.size() - 1, whole, input);
}

// One round: parts over the least the numbers still needed can take (two
// bytes each but the last, one), so that none of them but the last may lie
// past the last cell; the rest alone when that is too little to share or
// when the slots left might not hold what follows. True when it read the
// rest.
bool readRound(Rounds& rounds, const Matrix& whole, const MatrixInput& input) {
  const auto n = static_cast<std::uint64_t>(whole.size);
  const std::uint64_t left = n * n - rounds.before;
  const std::uint64_t regionEnd = std::min(rounds.end, rounds.at + 2 * left - 1);
  const std::uint64_t count = std::min<std::uint64_t>(
      input.threads, (regionEnd - rounds.at) / std::max<std::uint64_t>(1, input.partBytes));
  const std::size_t first = rounds.parts.size();
  if (count >= 2 && cutRound(rounds, input, regionEnd, count, whole.size)) {
    const Part& last = rounds.parts.back();
    const std::uint64_t slots =
        static_cast<std::uint64_t>(last.firstSlot) + static_cast<std::uint64_t>(last.columns);
    if (slots + left / n <= whole.zeroSlot) {
      readAllParts(rounds.parts, first, whole, input);
      rounds.nextSlot = static_cast<std::uint32_t>(slots);
      return false;
    }
  }
  rounds.parts.resize(first);
  readRest(rounds, whole, input);
  return true;
}

// Rounds of parts until the last cell, or until the parts cannot be placed.
std::optional<MatrixRead> readRounds(Rounds& rounds, Matrix& matrix, const MatrixInput& input) {
  for (;;) {
    const bool rest = readRound(rounds, matrix, input);
    switch (checkRound(rounds, matrix)) {
      case Verdict::Whole:
        return placeParts(matrix, rounds.parts);
      case Verdict::NoMemory:
        return MatrixRead::NoMemory;
      case Verdict::ReadAgain:
        return std::nullopt;
      case Verdict::More:
        break;
    }
    rounds.at = rounds.parts.back().end;
    if (rest || rounds.at >= rounds.end || rounds.before % static_cast<std::uint64_t>(matrix.size) != 0) {
      return std::nullopt;
    }
  }
}

// The whole matrix read in parts, or nothing when it must be read by one
// thread; `matrix` is then fresh again.
std::optional<MatrixRead> readInParts(Matrix& matrix, const MatrixInput& input) {
  Rounds rounds;
  if (!fileRange(input.fd, rounds.at, rounds.end)) {
    return std::nullopt;
  }
  const std::int32_t size = matrix.size;
  const auto n = static_cast<std::uint64_t>(size);
  const std::uint64_t least = std::min(rounds.end - rounds.at, 2 * n * n - 1);
  if (std::min<std::uint64_t>(input.threads, least / std::max<std::uint64_t>(1, input.partBytes)) < 2) {
    return std::nullopt;
  }
  std::optional<MatrixRead> read;
  if (createMatrix(matrix, size, slotsFor(size, input.threads))) {
    matrix.minusOnes =
        allocatePages(static_cast<std::uint64_t>(matrix.zeroSlot + 1) * matrix.wordsPerColumn * 8);
  }
  if (matrix.minusOnes) {
    read = readRounds(rounds, matrix, input);
  }
  rounds.parts.clear();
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
