#include "matrix_problems.h"

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>

#include "bit_matrix.h"
#include "console_number.h"
#include "simd/simd.h"

namespace chemins::file_checks {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
constexpr unsigned kMarkShift = 16;
constexpr std::uint64_t kMarkMask = (std::uint64_t{1} << kMarkShift) - 1;

// Where reading may be taken up again: the cell the next conversion fills and
// the state of the source just before it.
struct Mark {
  std::uint64_t cell;
  std::uint64_t offset;
  std::uint64_t line;
  std::uint64_t lineStart;
};

// The file in chunks, with the line and column of the next byte. What a
// conversion has consumed follows from two things noted as bytes go by: where
// the last white space ended (so where the sign or first digit stood) and the
// last byte taken (the sign, when only a sign was taken).
struct LocatedSource {
  std::FILE* file = nullptr;
  std::vector<char> buffer = std::vector<char>(kChunkBytes);
  std::size_t pos = 0;
  std::size_t end = 0;
  bool atEnd = false;
  int readError = 0;       // a read error ends the file here, and is told apart
  std::uint64_t base = 0;  // file offset of buffer[0]
  std::uint64_t line = 1;
  std::uint64_t lineStart = 0;  // file offset of the current line's first byte
  std::uint64_t blankEnd = 0;   // file offset just after the last white space taken
  int last = 0;

  std::uint64_t offset() const { return base + pos; }

  void refill() {
    if (atEnd) {
      return;
    }
    base += end;
    pos = 0;
    end = std::fread(buffer.data(), 1, buffer.size(), file);
    atEnd = end < buffer.size();
    if (atEnd && std::ferror(file) != 0 && readError == 0) {
      readError = errno != 0 ? errno : EIO;
    }
  }

  int peek() {
    if (pos == end) {
      refill();
    }
    return pos < end ? static_cast<unsigned char>(buffer[pos]) : -1;
  }

  void advance() {
    last = static_cast<unsigned char>(buffer[pos]);
    ++pos;
    if (isSpace(last)) {
      blankEnd = base + pos;
      if (last == '\n') {
        ++line;
        lineStart = blankEnd;
      }
    }
  }
};

void seek(LocatedSource& source, const Mark& mark) {
  fseeko(source.file, static_cast<off_t>(mark.offset), SEEK_SET);
  source.base = mark.offset;
  source.pos = 0;
  source.end = 0;
  source.atEnd = false;
  source.line = mark.line;
  source.lineStart = mark.lineStart;
}

// The significant digits of the number written from `first` to `last` (sign
// and leading zeros left out), read again from the file, when there are at
// most ten of them; empty when there are more.
std::string significantDigits(std::FILE* file, std::uint64_t first, std::uint64_t last) {
  char chunk[4096];
  fseeko(file, static_cast<off_t>(first), SEEK_SET);
  std::uint64_t at = first;
  while (at < last) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, last - at));
    const std::size_t got = std::fread(chunk, 1, wanted, file);
    const std::size_t digit = std::string_view(chunk, got).find_first_not_of("+-0");
    if (got == 0 || digit != std::string_view::npos) {
      at += got == 0 ? 0 : digit;
      break;
    }
    at += got;
  }
  if (last - at > 10) {
    return {};
  }
  std::string digits(static_cast<std::size_t>(last - at), '\0');
  fseeko(file, static_cast<off_t>(at), SEEK_SET);
  digits.resize(std::fread(digits.data(), 1, digits.size(), file));
  return digits;
}

// The conversion saturates, so only the two extreme values can hide a number
// beyond 32 bits. For them, rare, the digits are read again, and the file is
// put back where the chunk ends.
bool beyond32Bits(LocatedSource& source, std::uint64_t first, std::int32_t value) {
  const bool highest = value == std::numeric_limits<std::int32_t>::max();
  if (!highest && value != std::numeric_limits<std::int32_t>::min()) {
    return false;
  }
  const std::string digits = significantDigits(source.file, first, source.offset());
  fseeko(source.file, static_cast<off_t>(source.base + source.end), SEEK_SET);
  return digits != (highest ? "2147483647" : "2147483648");
}

// One conversion and the skip of one byte after it, as the program's reader
// does them.
struct Token {
  Converted converted;
  // Its line, the column of its first character (or of the character met
  // where it should begin) and the column just after it; kept apart, not as
  // Places, which the compiler would reload whole from the fields just stored.
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t endColumn = 0;
  Place place() const { return {line, column}; }
  int character = 0;
  bool sign = false;
  bool overflow = false;
};

Token nextToken(LocatedSource& source) {
  source.blankEnd = source.offset();
  Token token;
  token.converted = convertNumber(source);
  const std::uint64_t first = source.blankEnd;
  const bool consumed = source.offset() > first;
  token.line = source.line;
  token.column = (consumed ? first : source.offset()) - source.lineStart + 1;
  token.endColumn = source.offset() - source.lineStart + 1;
  if (token.converted.kind == Conversion::NotANumber) {
    token.sign = consumed;
    token.character = consumed ? source.last : source.peek();
  } else if (token.converted.kind == Conversion::Number) {
    token.overflow = beyond32Bits(source, first, token.converted.value);
  }
  if (source.peek() >= 0) {
    source.advance();
  }
  return token;
}

// A nonzero entry whose mirror lies in a later column: its own column and value.
struct Pending {
  std::int32_t column;
  std::int32_t value;
};

// The entries below the diagonal, whose mirrors are still ahead. Each is kept
// at its mirror's place: entry (row, column), row > column, is bit `column`
// of the words of column `row`, so that column `row`, once it is read, finds
// the mirrors of its cells above the diagonal in its own words, in row order.
// Entries of 1 and of -1 take a bit each, in a plane of their own of
// size x size bits whose pages the system gives only once written, so that a
// dense matrix costs what the program's own bits cost; other values, rare,
// wait in lists by the column that holds their mirrors.
struct Mirrors {
  std::uint64_t words = 0;  // per column
  Pages ones;
  Pages minusOnes;
  std::vector<std::vector<Pending>> waiting;
  std::vector<Pending> current;  // the listed ones whose mirrors are in this column
  std::size_t next = 0;
  std::uint64_t entered = std::numeric_limits<std::uint64_t>::max();  // the column `current` is for
  bool noMemory = false;
};

std::uint64_t* wordOf(const Pages& plane, const Mirrors& mirrors, std::uint64_t row, std::uint64_t column) {
  return plane.get() + column * mirrors.words + row / 64;
}

bool bitOf(const Pages& plane, const Mirrors& mirrors, std::uint64_t row, std::uint64_t column) {
  return plane && ((*wordOf(plane, mirrors, row, column) >> (row % 64)) & 1) != 0;
}

// The 32 bits of rows row .. row + 31 of `column`, which all lie in it.
std::uint32_t bitsOf(const Pages& plane, const Mirrors& mirrors, std::uint64_t row, std::uint64_t column) {
  if (!plane) {
    return 0;
  }
  const std::uint64_t* word = wordOf(plane, mirrors, row, column);
  const unsigned shift = static_cast<unsigned>(row % 64);
  const std::uint64_t bits = shift <= 32 ? word[0] >> shift : (word[0] >> shift) | (word[1] << (64 - shift));
  return static_cast<std::uint32_t>(bits);
}

// Entry (row, column) below the diagonal, nonzero, waits for its mirror.
void wait(Mirrors& mirrors, std::uint64_t row, std::uint64_t column, std::int32_t value) {
  if (value == -1 && !mirrors.minusOnes) {
    mirrors.minusOnes = allocatePages(mirrors.words * 64 * mirrors.words * 8);
    mirrors.noMemory = mirrors.noMemory || !mirrors.minusOnes;
  }
  const Pages& plane = value == 1 ? mirrors.ones : mirrors.minusOnes;
  if ((value == 1 || value == -1) && plane) {
    *wordOf(plane, mirrors, column, row) |= std::uint64_t{1} << (column % 64);
    return;
  }
  if (value == 1 || value == -1) {
    return;
  }
  if (mirrors.waiting.size() <= row) {
    mirrors.waiting.resize(static_cast<std::size_t>(row) + 1);
  }
  mirrors.waiting[static_cast<std::size_t>(row)].push_back({static_cast<std::int32_t>(column), value});
}

// The numbers counted on the line being read, for the layout warning. The
// first line decides whether the file follows the usual layout.
struct LineTally {
  bool decided = false;
  bool usual = false;
  std::uint64_t line = 0;
  std::uint64_t count = 0;
  std::uint64_t lastCell = 0;
  std::uint64_t endColumn = 0;  // just after its last number
  std::uint64_t extraCell = 0;
  Place extraPlace;
};

struct Scan {
  std::uint64_t n = 0;
  std::uint64_t total = 0;
  bool pairs = false;
  std::uint64_t cell = 0;
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  MatrixFindings findings;
  std::vector<Mark> marks;
  Mirrors mirrors;
  LineTally tally;
  bool fast = true;
};

bool comesBefore(const MatrixProblem& a, const MatrixProblem& b) {
  return std::tie(a.cell, a.order) < std::tie(b.cell, b.order);
}

void record(Scan& scan, const MatrixProblem& problem) {
  MatrixFindings& findings = scan.findings;
  ++(problem.kind == ProblemKind::LineCount ? findings.warnings : findings.errors);
  findings.refusals += problem.refused ? 1 : 0;
  std::vector<MatrixProblem>& shown = findings.shown;
  if (shown.size() == kShownProblems && !comesBefore(problem, shown.back())) {
    return;
  }
  shown.insert(std::upper_bound(shown.begin(), shown.end(), problem, comesBefore), problem);
  if (shown.size() > kShownProblems) {
    shown.pop_back();
  }
}

MatrixProblem problemAt(const Scan& scan, const Token& token, ProblemKind kind) {
  MatrixProblem problem;
  problem.kind = kind;
  problem.cell = scan.cell;
  problem.place = token.place();
  problem.value = token.converted.value;
  return problem;
}

void checkValue(Scan& scan, const Token& token) {
  const std::int32_t value = token.converted.value;
  const bool diagonal = scan.row == scan.column;
  if (token.overflow) {
    MatrixProblem problem = problemAt(scan, token, ProblemKind::Overflow);
    problem.refused = diagonal || value >= 2;
    record(scan, problem);
  } else if ((diagonal && value != 0) || value >= 2) {
    MatrixProblem problem = problemAt(scan, token, diagonal ? ProblemKind::Diagonal : ProblemKind::TwoOrMore);
    problem.refused = true;
    record(scan, problem);
  }
}

void reportStray(Scan& scan, const Token& token) {
  MatrixProblem problem =
      problemAt(scan, token, token.sign ? ProblemKind::LoneSign : ProblemKind::StrayCharacter);
  problem.value = 0;
  problem.character = token.character;
  record(scan, problem);
}

// A line that ends: the first one decides the layout; in the usual layout a
// later one with another count than the size gets a warning, placed at its
// first number too many or just after its last number.
void closeLine(Scan& scan) {
  LineTally& tally = scan.tally;
  if (tally.line == 0) {
    return;
  }
  if (!tally.decided) {
    tally.decided = true;
    tally.usual = tally.line == 1 && tally.count == scan.n;
    return;
  }
  if (!tally.usual || tally.count == scan.n) {
    return;
  }
  const bool tooMany = tally.count > scan.n;
  MatrixProblem problem;
  problem.kind = ProblemKind::LineCount;
  problem.cell = tooMany ? tally.extraCell : tally.lastCell;
  problem.order = tooMany ? 2 : 3;
  problem.place = tooMany ? tally.extraPlace : Place{tally.line, tally.endColumn};
  problem.line = tally.line;
  problem.count = tally.count;
  record(scan, problem);
}

void tallyNumber(Scan& scan, const Token& token, std::uint64_t cell) {
  LineTally& tally = scan.tally;
  if (token.line != tally.line) {
    closeLine(scan);
    tally.line = token.line;
    tally.count = 0;
  }
  ++tally.count;
  tally.lastCell = cell;
  tally.endColumn = token.endColumn;
  if (tally.count == scan.n + 1) {
    tally.extraCell = cell;
    tally.extraPlace = token.place();
  }
}

void enterColumn(Mirrors& mirrors, std::uint64_t column) {
  if (mirrors.entered == column) {
    return;
  }
  mirrors.entered = column;
  mirrors.current = {};
  if (column < mirrors.waiting.size()) {
    mirrors.current = std::move(mirrors.waiting[column]);
    mirrors.waiting[column] = {};
  }
  mirrors.next = 0;
}

void reportPair(Scan& scan, const Token& token, std::int32_t first, std::int32_t second) {
  MatrixProblem problem;
  problem.kind = ProblemKind::Asymmetric;
  problem.cell = scan.row * scan.n + scan.column;
  problem.order = 1;
  problem.value = first;
  problem.refused = true;
  problem.otherCell = scan.cell;
  problem.otherPlace = token.place();
  problem.otherValue = second;
  record(scan, problem);
}

// Cell (row, column) against its mirror (column, row). Below the diagonal the
// mirror is still ahead: a nonzero entry waits for it. Above, the mirror was
// read in an earlier column: it waits here, or it was 0.
void compareMirror(Scan& scan, const Token& token, std::int32_t value) {
  Mirrors& mirrors = scan.mirrors;
  if (scan.row == 0) {
    enterColumn(mirrors, scan.column);
  }
  if (scan.row < scan.column) {
    std::int32_t mirror = bitOf(mirrors.ones, mirrors, scan.row, scan.column)        ? 1
                          : bitOf(mirrors.minusOnes, mirrors, scan.row, scan.column) ? -1
                                                                                     : 0;
    if (mirrors.next < mirrors.current.size() &&
        static_cast<std::uint64_t>(mirrors.current[mirrors.next].column) == scan.row) {
      mirror = mirrors.current[mirrors.next++].value;
    }
    if (mirror != value) {
      reportPair(scan, token, mirror, value);
    }
  } else if (scan.row > scan.column && value != 0) {
    wait(mirrors, scan.row, scan.column, value);
  }
}

void takeCell(Scan& scan, const Token& token) {
  const bool number = token.converted.kind == Conversion::Number;
  if (number) {
    ++scan.findings.numbers;
    checkValue(scan, token);
    tallyNumber(scan, token, scan.cell);
  } else {
    ++scan.findings.strays;
    reportStray(scan, token);
  }
  if (scan.pairs) {
    compareMirror(scan, token, number ? token.converted.value : 0);
  }
  ++scan.cell;
  if (++scan.row == scan.n) {
    scan.row = 0;
    ++scan.column;
  }
}

// Whether a run of 32 cells from the current one needs nothing the run's
// shortcut leaves out: it stays in one column and one line, passes no mark,
// and leaves the line's count below the size.
bool runFits(const Scan& scan, const LocatedSource& source) {
  return source.end - source.pos >= 64 && scan.row + 32 <= scan.n && scan.cell + 32 <= scan.total &&
         (scan.cell & kMarkMask) + 32 <= kMarkMask + 1 && scan.tally.line == source.line &&
         scan.tally.count + 32 <= scan.n;
}

// The mirrors of the run's cells above the diagonal, read earlier, must be
// exactly its ones there, with no -1 and no listed value among them; then
// its ones below the diagonal wait for theirs. False, with nothing changed,
// when they differ: the cells are then taken one by one, which says how.
bool runMirrors(Scan& scan, std::uint32_t ones) {
  Mirrors& mirrors = scan.mirrors;
  if (scan.row == 0) {
    enterColumn(mirrors, scan.column);
  }
  const std::uint64_t above =
      scan.column > scan.row ? std::min<std::uint64_t>(32, scan.column - scan.row) : 0;
  const std::uint32_t aboveMask = above == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << above) - 1;
  const bool listed = mirrors.next < mirrors.current.size() &&
                      static_cast<std::uint64_t>(mirrors.current[mirrors.next].column) < scan.row + above;
  if (listed || (bitsOf(mirrors.minusOnes, mirrors, scan.row, scan.column) & aboveMask) != 0 ||
      (ones & aboveMask) != (bitsOf(mirrors.ones, mirrors, scan.row, scan.column) & aboveMask)) {
    return false;
  }
  for (std::uint32_t below = ones & ~aboveMask; below != 0; below &= below - 1) {
    const std::uint64_t row = scan.row + static_cast<std::uint64_t>(std::countr_zero(below));
    if (row != scan.column) {
      wait(mirrors, row, scan.column, 1);
    }
  }
  return true;
}

// Takes a run of 32 plain cells at once when it can, with what takeCell would
// note for each: none is a problem, so only the counts move on.
bool takeRun(Scan& scan, LocatedSource& source) {
  if (!runFits(scan, source)) {
    return false;
  }
  // The line must stay the same, so a line feed ends a run here.
  std::uint32_t ones = 0;
  const bool plain = simd().plainWindowsInLine(source.buffer.data() + source.pos, 1, &ones) == 1;
  const bool onDiagonal = scan.column >= scan.row && scan.column < scan.row + 32;
  if (!plain || (onDiagonal && ((ones >> (scan.column - scan.row)) & 1) != 0) ||
      (scan.pairs && !runMirrors(scan, ones))) {
    return false;
  }
  scan.findings.numbers += 32;
  scan.tally.count += 32;
  scan.tally.lastCell = scan.cell + 31;
  scan.tally.endColumn = source.offset() + 63 - source.lineStart + 1;
  source.last = static_cast<unsigned char>(source.buffer[source.pos + 63]);
  source.pos += 64;
  scan.cell += 32;
  scan.row += 32;
  if (scan.row == scan.n) {
    scan.row = 0;
    ++scan.column;
  }
  return true;
}

void scanCells(Scan& scan, LocatedSource& source) {
  while (scan.cell < scan.total) {
    if ((scan.cell & kMarkMask) == 0) {
      scan.marks.push_back({scan.cell, source.offset(), source.line, source.lineStart});
    }
    if (scan.fast && takeRun(scan, source)) {
      continue;
    }
    const Token token = nextToken(source);
    if (token.converted.kind == Conversion::EndOfInput) {
      return;
    }
    takeCell(scan, token);
  }
}

// The numbers after the last needed one are never read by the program, but
// those on the same line still count for that line's warning.
void countRestOfLastLine(Scan& scan, LocatedSource& source) {
  const LineTally& tally = scan.tally;
  if (scan.cell < scan.total || tally.line == 0 || (tally.decided && !tally.usual)) {
    return;
  }
  for (std::uint64_t cell = scan.cell;; ++cell) {
    const Token token = nextToken(source);
    if (token.converted.kind == Conversion::EndOfInput || token.line != tally.line) {
      return;
    }
    if (token.converted.kind == Conversion::Number) {
      tallyNumber(scan, token, cell);
    }
  }
}

// The first entry of a pair is known to differ only once its mirror is read:
// the marks lead back to where it stands.
void placeFirstEntries(Scan& scan, LocatedSource& source) {
  std::uint64_t cell = std::numeric_limits<std::uint64_t>::max();
  for (MatrixProblem& problem : scan.findings.shown) {
    if (problem.kind != ProblemKind::Asymmetric) {
      continue;
    }
    const Mark& mark = scan.marks[static_cast<std::size_t>(problem.cell >> kMarkShift)];
    if (cell > problem.cell || cell < mark.cell) {
      seek(source, mark);
      cell = mark.cell;
    }
    for (; cell < problem.cell; ++cell) {
      nextToken(source);
    }
    problem.place = nextToken(source).place();
    ++cell;
  }
}

}  // namespace

MatrixFindings locateProblems(std::FILE* file, std::int32_t size, bool pairs, bool fast) {
  Scan scan;
  scan.fast = fast;
  scan.n = static_cast<std::uint64_t>(std::max(size, 0));
  scan.total = scan.n * scan.n;
  scan.pairs = pairs && scan.n > 0;
  scan.findings.needed = scan.total;
  if (scan.pairs) {
    scan.mirrors.words = (scan.n + 63) / 64;
    scan.mirrors.ones = allocatePages(scan.n * scan.mirrors.words * 8);
    scan.mirrors.noMemory = !scan.mirrors.ones;
  }
  LocatedSource source;
  source.file = file;
  scanCells(scan, source);
  if (scan.cell < scan.total) {
    scan.findings.shortOfNumbers = true;
    ++scan.findings.errors;
    ++scan.findings.refusals;
  }
  countRestOfLastLine(scan, source);
  closeLine(scan);
  placeFirstEntries(scan, source);
  scan.findings.readError = source.readError;
  scan.findings.noMemory = scan.mirrors.noMemory;
  return std::move(scan.findings);
}

}  // namespace chemins::file_checks
