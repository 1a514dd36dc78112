#include "matrix_parts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "cores.h"
#include "matrix_builder.h"
#include "platform/platform.h"

namespace chemins {

namespace {

// A part of a round is first read from a row guessed from its offset; once
// the numbers before it are known (firstCell), one that starts on another row
// is read again from that one. The rest is read from its row at once.
//
// Each part is read on its own by the one-thread reader into a part of the
// matrix that counts its columns from 0, from the row guessed (guessedRow).
// Its numbers are counted, and the sum of the counts before a part is its
// first cell. A part whose first cell is not on the row guessed (CR LF or
// wider numbers, with a column of the file over several lines or lines of
// more or fewer than `size` numbers) is read again from that cell's row, in
// the slots it had, all such parts at once: the same bytes give the same
// numbers wherever they go, so it takes the numbers it took the first time,
// up to the last cell. A column one part read whole is then placed as it is,
// and a column split between consecutive parts is joined from their pieces,
// settled as the one-thread reader settles a column, so that the matrix is
// the one that reader makes.
struct Part {
  std::uint64_t begin = 0;  // offsets in the file
  std::uint64_t end = 0;
  std::uint32_t firstSlot = 0;
  std::int32_t columns = 0;
  std::int32_t firstRow = 0;
  std::uint64_t firstCell = 0;  // the numbers before it, once checked
  std::uint64_t again = 0;      // when read again, the cells it must take
  bool pending = true;          // to be read
  MatrixBuilder cells;
  MatrixRead read = MatrixRead::NoMemory;
  std::vector<Link> linksAhead;  // room for its links, had before the threads start (readPart)
};

// Where the parts stand between rounds: the parts read so far, in file
// order, and the numbers of those accepted.
struct Rounds {
  std::vector<Part> parts;
  std::uint64_t at = 0;   // where the next round starts, just after a line feed
  std::uint64_t end = 0;  // of the file
  std::uint64_t before = 0;
  std::uint32_t nextSlot = 0;  // the first slot no part has
  std::size_t checked = 0;     // the parts accepted so far
  bool twoBytes = false;       // the file as long as numbers of two bytes each make it
};

// The offset just after the first line feed in [from, from + limit), `end`
// when the file ends first, nothing when no line feed comes that soon (or a
// read fails): the parts would then have to look too far for their edges.
std::optional<std::uint64_t> nextLineStart(const MatrixInput& input, std::uint64_t from, std::uint64_t end,
                                           std::uint64_t limit) {
  char bytes[4096];
  const std::uint64_t stop = end - from > limit ? from + limit : end;
  while (from < stop) {
    const platform::ByteCount got = input.readAt(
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

// The row a part of a round is first read from: the one it starts on if every
// number takes two bytes, when the file is as long as that makes it (0s and
// 1s, one separator each), else 0. The guess is then right whenever the
// matrix is whole: its numbers take two bytes each but for one byte at most,
// so those before an offset are half of it, rounded down. A wrong guess would
// cost a second read of the part, never a wrong cell.
std::int32_t guessedRow(const Rounds& rounds, std::uint64_t begin, std::int32_t size) {
  const auto n = static_cast<std::uint64_t>(size);
  return rounds.twoBytes ? static_cast<std::int32_t>((rounds.before + (begin - rounds.at) / 2) % n) : 0;
}

// Why a part read alone gives the numbers the whole read gives there: a line
// feed is never inside a number (digits and a sign only), so the whole read
// meets it either as the byte skipped after a conversion, and the next
// conversion starts right after it, or while a conversion skips its leading
// white space, which takes any number of blanks the same way. Either way,
// just after a line feed the whole read is at the start of a number's leading
// white space, with nothing of what came before carried over, which is where
// a part read alone starts. At the end of a part the whole read is at that
// same place, so the part's last conversion ends within it and the part's
// reader, finding the end of its bytes in that white space, has counted
// exactly the conversions the whole read makes there.
//
// Room for a part's links ahead, one for each this many of its bytes:
// grown from nothing by copies, they cost a third of the page faults of a
// small file's run. The room is only address space until it is written. It
// is had by the thread that cuts the round, before the reading threads
// start: had by each of them as it reads, the room of every part still held
// grew the threads' heaps while the others had the planes' pages populated,
// and each growth waited for those (a dense 200 MB file's run took a third
// longer).
constexpr std::uint64_t kBytesPerLinkAhead = 256;

void haveLinksAhead(Part& part) {
  try {
    part.linksAhead.reserve(static_cast<std::size_t>((part.end - part.begin) / kBytesPerLinkAhead));
  } catch (const std::bad_alloc&) {
  }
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
    part.firstRow = guessedRow(rounds, part.begin, size);
    part.firstSlot = static_cast<std::uint32_t>(slot);
    slot += static_cast<std::uint64_t>(part.columns);
    haveLinksAhead(part);
    rounds.parts.push_back(std::move(part));
  }
  return true;
}

// A part read again first clears the bits it kept the first time
// (startPart). Without the room ahead (a part read again) its links grow as
// they come.
void readPart(Part& part, const Matrix& whole, const MatrixInput& input) {
  part.pending = false;
  part.read = MatrixRead::NoMemory;
  if (!startPart(part.cells, whole, part.firstSlot, part.columns, part.firstRow)) {
    return;
  }
  part.cells.graph.links = std::move(part.linksAhead);
  part.linksAhead = std::vector<Link>();
  MatrixInput range;
  range.fd = input.fd;
  range.readAt = input.readAt;
  range.readContext = input.readContext;
  range.chunkBytes = input.chunkBytes;
  range.buffer = input.buffer;
  range.offset = static_cast<std::int64_t>(part.begin);
  range.length = part.end - part.begin;
  part.read = fillFrom(part.cells, range, ReadMode::Whole);
}

struct PartsToRead {
  std::vector<Part>& parts;
  const Matrix& whole;
  const MatrixInput& input;
  std::atomic<std::size_t> next;
};

// Each thread takes the next part not yet taken, through a descriptor of
// its own where the system needs one for the threads' reads not to wait for
// each other (platform::ownReader), and reads every part into one buffer of
// its own (without it, each part's reader would have its own).
void readParts(void* context, unsigned) {
  PartsToRead& toRead = *static_cast<PartsToRead*>(context);
  MatrixInput input = toRead.input;
  const int own = platform::ownReader(input.fd);
  input.fd = own >= 0 ? own : input.fd;
  const SystemBytes buffer = systemBytes(input.chunkBytes);
  input.buffer = buffer.get();
  for (std::size_t k = toRead.next++; k < toRead.parts.size(); k = toRead.next++) {
    if (toRead.parts[k].pending) {
      readPart(toRead.parts[k], toRead.whole, input);
    }
  }
  platform::closeReader(own);
}

// The pending parts from `first` on, a thread for each, up to the input's
// threads: the parts read again may come from several rounds.
void readAllParts(std::vector<Part>& parts, std::size_t first, const Matrix& whole,
                  const MatrixInput& input) {
  const auto pending = std::count_if(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end(),
                                     [](const Part& part) { return part.pending; });
  PartsToRead toRead{parts, whole, input, {first}};
  runTogether(static_cast<unsigned>(std::min<std::ptrdiff_t>(pending, input.threads)), readParts, &toRead);
}

// The numbers of a checked part that are cells of the matrix.
std::uint64_t usedCells(const Part& part, std::uint64_t n) {
  return std::min(part.cells.found.cellsRead, n * n - part.firstCell);
}

// The columns of the part those cells take, from its first row.
std::int32_t usedColumns(const Part& part, std::uint64_t n) {
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(part.firstRow) + usedCells(part, n) + n - 1) /
                                   n);
}

std::uint64_t listedIn(const Matrix& part, std::int32_t columns) {
  return part.listedStart.empty() ? 0 : part.listedStart[static_cast<std::size_t>(columns)];
}

enum class Verdict { More, Whole, ReadAgain, NoMemory };

// The parts are placed only when the matrix is whole and nothing in the parts
// asks for what only the one-thread reader does the same way: a stray
// character or a number beyond 32 bits (their counts, which stop at the last
// cell), more listed values than the Bits form keeps, a part with more
// columns than its bytes can hold in the usual layout, a line feed farther
// from where a part would end than a few lines of the usual layout.
// Otherwise the matrix is read again from the start of the file by the
// one-thread reader, and the result is the same as if it had been read that
// way alone.
//
// Whether the parts not yet checked can be placed: each has no irregular
// number among the cells, and each ran to the end of its bytes,
// except the one that reaches the last cell, which may have stopped there; a
// shortage in a part is reported as such. The parts past that one are
// dropped.
Verdict checkRound(Rounds& rounds, const Matrix& whole) {
  const auto n = static_cast<std::uint64_t>(whole.size);
  for (; rounds.checked < rounds.parts.size(); ++rounds.checked) {
    Part& part = rounds.parts[rounds.checked];
    if (part.read == MatrixRead::NoMemory && !part.cells.widenRefused) {
      return Verdict::NoMemory;
    }
    const std::uint64_t left = n * n - rounds.before;
    const bool reaches = part.cells.found.cellsRead >= left;
    const bool stopped = part.read == MatrixRead::Complete || part.read == MatrixRead::Unusable;
    if (part.cells.found.firstIrregular < left || (part.read != MatrixRead::Short && !(reaches && stopped))) {
      return Verdict::ReadAgain;
    }
    part.firstCell = rounds.before;
    rounds.before += part.cells.found.cellsRead;
    if (reaches) {
      rounds.parts.resize(rounds.checked + 1);
      return Verdict::Whole;
    }
  }
  return Verdict::More;
}

// Whether a checked part was read from the row its first number falls on,
// else readies it to be read again from there, in the slots it had: its
// columns those its cells take (no more than it had). False when they would
// be more.
bool readyAgain(Part& part, std::uint64_t n) {
  const auto firstRow = static_cast<std::int32_t>(part.firstCell % n);
  if (firstRow == part.firstRow || usedCells(part, n) == 0) {
    return true;
  }
  part.firstRow = firstRow;
  const std::int32_t columns = usedColumns(part, n);
  if (columns > part.columns) {
    return false;
  }
  part.columns = columns;
  part.again = usedCells(part, n);
  part.pending = true;
  return true;
}

// A part read again must take the numbers it took the first time, up to the
// last cell, and no irregular one.
Verdict checkAgain(const Part& part) {
  if (part.read == MatrixRead::NoMemory && !part.cells.widenRefused) {
    return Verdict::NoMemory;
  }
  const bool read = part.read == MatrixRead::Short || part.read == MatrixRead::Complete ||
                    part.read == MatrixRead::Unusable;
  return read && part.cells.found.cellsRead == part.again && part.cells.found.firstIrregular >= part.again
             ? Verdict::Whole
             : Verdict::ReadAgain;
}

// The parts that start within a column read again from their first row,
// all at once.
Verdict readAgainWithin(std::vector<Part>& parts, const Matrix& whole, const MatrixInput& input) {
  const auto n = static_cast<std::uint64_t>(whole.size);
  for (Part& part : parts) {
    if (!readyAgain(part, n)) {
      return Verdict::ReadAgain;
    }
  }
  readAllParts(parts, 0, whole, input);
  for (const Part& part : parts) {
    const Verdict verdict = part.again != 0 ? checkAgain(part) : Verdict::Whole;
    if (verdict != Verdict::Whole) {
      return verdict;
    }
  }
  return Verdict::Whole;
}

// The listed values among the cells, which the Bits form keeps up to the
// whole's limit.
std::uint64_t listedCells(const std::vector<Part>& parts, std::uint64_t n) {
  std::uint64_t listed = 0;
  for (const Part& part : parts) {
    listed += usedCells(part, n) == 0 ? 0 : listedIn(part.cells.graph, usedColumns(part, n));
  }
  return listed;
}

// The used columns of every part into the whole, in file order, once the
// listed values among them are known to fit (startPlacing), then the whole
// made ready to be read (endPlacing). Nothing when they do not fit.
std::optional<MatrixRead> placeColumns(MatrixBuilder& whole, Matrix&& graph, const std::vector<Part>& parts,
                                       std::uint64_t listed, bool anyListed) {
  switch (startPlacing(whole, std::move(graph), listed, anyListed)) {
    case PlacingStart::TooManyListed:
      return std::nullopt;
    case PlacingStart::NoMemory:
      return MatrixRead::NoMemory;
    case PlacingStart::Ready:
      break;
  }
  const auto n = static_cast<std::uint64_t>(whole.graph.size);
  std::size_t links = 0;
  for (const Part& part : parts) {
    links += part.cells.graph.links.size();
  }
  if (!reserveLinks(whole, links)) {
    return MatrixRead::NoMemory;
  }
  std::vector<ColumnPiece> pieces;
  for (const Part& part : parts) {
    if (usedCells(part, n) == 0) {
      continue;
    }
    if (!placePart(whole, part.cells, part.firstCell, usedCells(part, n), pieces)) {
      return MatrixRead::NoMemory;
    }
    ++whole.found.partsPlaced;
  }
  endPlacing(whole);
  return whole.found.settledUnusable ? MatrixRead::Unusable : MatrixRead::Complete;
}

// The parts placed in `matrix`, which a builder holds meanwhile and gives
// back.
std::optional<MatrixReading> placeParts(Matrix& matrix, const std::vector<Part>& parts) {
  const bool anyListed = std::any_of(parts.begin(), parts.end(),
                                     [](const Part& part) { return !part.cells.graph.listed.empty(); });
  const auto n = static_cast<std::uint64_t>(matrix.size);
  MatrixBuilder whole;
  const std::optional<MatrixRead> read =
      placeColumns(whole, std::move(matrix), parts, listedCells(parts, n), anyListed);
  matrix = std::move(whole.graph);
  return read ? std::optional<MatrixReading>(MatrixReading{*read, whole.found}) : std::nullopt;
}

// The parts of a whole read: those within a column read again, the Bits form
// kept only when the listed values allow it, then the parts placed.
std::optional<MatrixReading> finishParts(std::vector<Part>& parts, Matrix& whole, const MatrixInput& input) {
  switch (readAgainWithin(parts, whole, input)) {
    case Verdict::NoMemory:
      return MatrixReading{MatrixRead::NoMemory, {}};
    case Verdict::Whole:
      break;
    default:
      return std::nullopt;
  }
  return placeParts(whole, parts);
}

// The file's bytes from where it stands, when it is a regular file.
bool fileRange(int fd, std::uint64_t& begin, std::uint64_t& end) {
  platform::FileFacts facts;
  std::uint64_t at = 0;
  if (!platform::fileFacts(fd, facts) || facts.kind != platform::FileKind::Regular ||
      !platform::filePosition(fd, at) || at >= facts.size) {
    return false;
  }
  begin = at;
  end = facts.size;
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
  part.columns = static_cast<std::int32_t>(n - rounds.before / n);
  part.firstRow = static_cast<std::int32_t>(rounds.before % n);
  haveLinksAhead(part);
  rounds.parts.push_back(std::move(part));
  readAllParts(rounds.parts, rounds.parts.size() - 1, whole, input);
}

// A round covers the least the numbers still needed can take: every number
// but the last takes at least a digit and the byte after it, so those bytes
// all come before the last needed number, and only the last part of a round,
// which runs on to the next line feed, may reach past it. What a matrix whose
// numbers take more (CR LF, wider separators, negative entries) leaves after
// a round is read by the next one, and a rest too small to share (or that
// the slots left might not hold) is read on the calling thread by one part
// given just the columns left, which stops at the last cell. So whatever
// follows the matrix, at most a part's line or one read of it is read.
//
// One round: parts over the least the numbers still needed can take (two
// bytes each but the last, one), so that none of them but the last may lie
// past the last cell; the rest alone when that is too little to share or
// when the slots left might not hold what follows. True when it read the
// rest.
bool readRound(Rounds& rounds, const Matrix& whole, const MatrixInput& input) {
  const auto n = static_cast<std::uint64_t>(whole.size);
  const std::uint64_t left = n * n - rounds.before;
  const std::uint64_t regionEnd = std::min(rounds.end, rounds.at + 2 * left - 1);
  const std::uint64_t count =
      std::min<std::uint64_t>(std::uint64_t{input.threads} * kPartsPerThread,
                              (regionEnd - rounds.at) / std::max<std::uint64_t>(1, input.partBytes));
  const std::size_t first = rounds.parts.size();
  if (count >= 2 && cutRound(rounds, input, regionEnd, count, whole.size)) {
    const Part& last = rounds.parts.back();
    const std::uint64_t slots =
        static_cast<std::uint64_t>(last.firstSlot) + static_cast<std::uint64_t>(last.columns);
    if (slots + (left + n - 1) / n <= whole.zeroSlot) {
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
std::optional<MatrixReading> readRounds(Rounds& rounds, Matrix& matrix, const MatrixInput& input) {
  for (;;) {
    const bool rest = readRound(rounds, matrix, input);
    switch (checkRound(rounds, matrix)) {
      case Verdict::Whole:
        return finishParts(rounds.parts, matrix, input);
      case Verdict::NoMemory:
        return MatrixReading{MatrixRead::NoMemory, {}};
      case Verdict::ReadAgain:
        return std::nullopt;
      case Verdict::More:
        break;
    }
    rounds.at = rounds.parts.back().end;
    if (rest || rounds.at >= rounds.end) {
      return std::nullopt;
    }
  }
}

// The whole matrix read in parts, or nothing when it must be read by one
// thread; `matrix` is then fresh again.
std::optional<MatrixReading> readInParts(Matrix& matrix, const MatrixInput& input) {
  Rounds rounds;
  if (!fileRange(input.fd, rounds.at, rounds.end)) {
    return std::nullopt;
  }
  const std::int32_t size = matrix.size;
  const auto n = static_cast<std::uint64_t>(size);
  const std::uint64_t least = std::min(rounds.end - rounds.at, 2 * n * n - 1);
  rounds.twoBytes = rounds.end - rounds.at == 2 * n * n || rounds.end - rounds.at == 2 * n * n - 1;
  if (std::min<std::uint64_t>(input.threads, least / std::max<std::uint64_t>(1, input.partBytes)) < 2) {
    return std::nullopt;
  }
  std::optional<MatrixReading> read;
  if (createMatrix(matrix, size, slotsFor(size, input.threads * kPartsPerThread))) {
    matrix.minusOnes = allocatePages(planeBytes(matrix));
  }
  if (matrix.minusOnes) {
    try {
      read = readRounds(rounds, matrix, input);
    } catch (const std::bad_alloc&) {
      read = MatrixReading{MatrixRead::NoMemory, {}};
    }
  }
  rounds.parts.clear();
  if (!read && !createMatrix(matrix, size)) {
    return MatrixReading{MatrixRead::NoMemory, {}};
  }
  return read;
}

// Whether `fd` is a pipe or a FIFO, whose buffer is then grown to
// kPipeChunkBytes when it was smaller and the system allows it.
bool growPipe(int fd) {
  platform::FileFacts facts;
  if (!platform::fileFacts(fd, facts) || facts.kind != platform::FileKind::Pipe) {
    return false;
  }
  platform::growPipe(fd, kPipeChunkBytes);
  return true;
}

}  // namespace

unsigned readerThreads() { return usableThreads(kReaderThreadCap); }

MatrixReading readMatrixInput(Matrix& matrix, const MatrixInput& input, ReadMode mode) {
  if (input.threads > 1 && input.fd >= 0 && input.offset < 0) {
    std::uint64_t at = 0;
    const bool placed = platform::filePosition(input.fd, at);
    if (const std::optional<MatrixReading> read = readInParts(matrix, input)) {
      return *read;
    }
    // Reads at an offset may have moved it, where the system does that.
    if (placed) {
      platform::setFilePosition(input.fd, at);
    }
  }
  return fillMatrix(matrix, input, mode);
}

MatrixReading readMatrix(RunState& state, std::FILE* matrixFile, ReadMode mode) {
  MatrixInput input;
  input.fd = platform::descriptorOf(matrixFile);
  input.stream = input.fd < 0 ? matrixFile : nullptr;
  input.threads = readerThreads();
  if (input.fd >= 0 && growPipe(input.fd)) {
    input.chunkBytes = kPipeChunkBytes;
  }
  return readMatrixInput(state.storage.matrix, input, mode);
}

}  // namespace chemins
