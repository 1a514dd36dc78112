/*
 * Builds the tests' inputs and expected texts, and runs the search without a console or a matrix
 * file. Cells go in as text: prepareState writes them with matrixText, has readMatrix parse them
 * through readStream, and throws unless cellsOf gives back the same cells. searchOutput starts
 * from such a state and returns what the search printed, to be compared with text from
 * numberedLines or namedLines. The remaining helpers supply failing reads and writes, random
 * layouts, console-like files and a temporary setting of the thread count.
 */
#include "support.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "edge_report.h"
#include "matrix_parts.h"

namespace chemins::test {

std::FILE* readStream(std::string& bytes) {
#ifdef _WIN32
  // No memory stream in the Windows C library: a temporary file, removed
  // when it is closed, holds the bytes.
  std::FILE* file = std::tmpfile();
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    throw std::runtime_error("no temporary file");
  }
  // The write left the position at the end, so a reader would find nothing without this.
  std::rewind(file);
  return file;
#else
  return fmemopen(bytes.data(), bytes.size(), "r");
#endif
}

// Stops a read short at failAt so that the error falls on a call of its own. With 10 bytes, failAt
// 4 and EIO, a read of 8 returns 4 bytes and the next returns -1; pos stays at 4, so EIO comes
// back on each later call.
platform::ByteCount failingRead(int, void* into, std::size_t length, void* context) {
  FailingBytes& source = *static_cast<FailingBytes*>(context);
  if (source.pos == source.failAt && source.error != 0) {
    errno = source.error;
    // Clearing the error moves the stop to the end of the bytes, which is how the reads go on
    // after one EINTR.
    if (source.error == EINTR) source.error = 0;
    return -1;
  }
  const std::size_t stop =
      source.error != 0 ? std::min(source.failAt, source.bytes.size()) : source.bytes.size();
  // The inner min keeps the subtraction from wrapping if pos is past the stop. When failAt lies
  // beyond the bytes, the reads end with 0 and the error never comes.
  const std::size_t step = std::min(length, stop - std::min(stop, source.pos));
  std::memcpy(into, source.bytes.data() + source.pos, step);
  source.pos += step;
  return static_cast<platform::ByteCount>(step);
}

// Points must lie in 1..size, as nothing checks them. For size 4, the edge 1-3 sets cells 2 and 8;
// a later edge between the same points overwrites the value.
std::vector<std::int32_t> matrixOf(std::int32_t size, const std::vector<Edge>& edges) {
  const auto n = static_cast<std::size_t>(size);
  std::vector<std::int32_t> cells(n * n, 0);
  for (const Edge& edge : edges) {
    const auto a = static_cast<std::size_t>(edge.a - 1);
    const auto b = static_cast<std::size_t>(edge.b - 1);
    cells[a * n + b] = edge.value;
    cells[b * n + a] = edge.value;
  }
  return cells;
}

std::vector<std::int32_t> cellsOf(const RunState& state) {
  std::vector<std::int32_t> cells;
  for (std::int32_t column = 0; column < state.size; ++column) {
    for (std::int32_t row = 0; row < state.size; ++row) {
      cells.push_back(cellAt(state, row, column));
    }
  }
  return cells;
}

void prepareState(RunState& state, std::string& captured, std::int32_t size,
                  const std::vector<std::int32_t>& cells) {
  state.size = size;
  state.out.captured = &captured;
  if (!createStorage(state.storage, state.size)) {
    throw std::runtime_error("no storage");
  }
  if (cells.empty()) {
    return;
  }
  std::string text = matrixText(size, cells);
  std::FILE* file = readStream(text);
  const MatrixRead read = readMatrix(state, file, ReadMode::Whole).status;
  std::fclose(file);
  // Other read statuses pass as long as the cells came back unchanged.
  if (read == MatrixRead::Short || read == MatrixRead::NoMemory || cellsOf(state) != cells) {
    throw std::runtime_error("matrix text did not read back");
  }
}

std::string searchOutput(std::int32_t size, const std::vector<std::int32_t>& cells, std::int32_t namesAnswer,
                         SimdPath kernel, unsigned threads, bool everyLayerShared) {
  RunState state;
  std::string captured;
  prepareState(state, captured, size, cells);
  state.kernel = kernel;
  state.searchThreads = threads;
  state.sharedLayerWords = everyLayerShared ? 0 : kSharedLayerWords;
  printSearch(state, edgeFormOf(namesAnswer));
  flushOutput(state.out);
  return captured;
}

std::string numberedLines(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) {
    for (const auto& [a, b] : line) {
      text += numberedEdgeText(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
    }
    text += "\n";
  }
  return text;
}

std::string namedLines(const std::vector<NamedLine>& lines) {
  std::string text;
  for (const NamedLine& line : lines) {
    for (const auto& [source, destination] : line) {
      text += namedEdgeText(source, destination);
    }
    text += "\n";
  }
  return text;
}

std::string layoutBytes(std::mt19937& random, std::size_t length, unsigned odd) {
  static const std::vector<std::string> numbers = {
      "0",
      "0",
      "0",
      "0",
      "1",
      "1",
      "-1",
      "+1",
      "00",
      "01",
      "-01",
      "+0",
      "-0",
      "001",
      "-001",
      "000000000000000000001",
      "0 1 0 0 1 0 1 1 0 0 0 1 0 1 0 0 1 0 1 1 0 0 0 1 0 1 0 0 1 0 1 1 0 0 0 1 0 1 0 1"};
  static const std::vector<std::string> blanks = {" ",   "  ",  "\t", "\r\n", "\n",
                                                  "   ", " \t", "\v", "\f",   "\r"};
  // The NUL needs the counted constructor: a "\0" literal would make an empty string.
  static const std::vector<std::string> others = {
      "2",    "x",           "-",  "+", "-+1", "10", "11", "1-1", "0+", ",", std::string(1, '\0'),
      "\xb1", "99999999999", "-2", "9"};
  const std::string& own = blanks[random() % blanks.size()];
  std::string bytes = random() % 4 == 0 ? blanks[random() % blanks.size()] : "";
  while (bytes.size() < length) {
    // Testing odd first keeps the remainder from dividing by zero.
    bytes += odd != 0 && random() % odd == 0 ? others[random() % others.size()]
                                             : numbers[random() % numbers.size()];
    bytes += random() % 8 == 0 ? blanks[random() % blanks.size()] : own;
  }
  // The cut can fall inside a piece: a final "-1" may end as a lone "-", even when odd is 0.
  bytes.resize(length);
  return bytes;
}

std::string matrixText(std::int32_t size, const std::vector<std::int32_t>& cells) {
  std::string text;
  const auto n = static_cast<std::size_t>(size);
  for (std::size_t column = 0; column < n; ++column) {
    for (std::size_t row = 0; row < n; ++row) {
      text += std::to_string(cells[column * n + row]);
      text += row + 1 < n ? " " : "\n";
    }
  }
  return text;
}

std::string writtenForm(std::string_view text) {
#ifdef _WIN32
  std::string form;
  for (const char c : text) {
    if (c == '\n') form += '\r';
    form += c;
  }
  return form;
#else
  return std::string(text);
#endif
}

std::FILE* consoleFile() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("no temporary file");
#ifdef _WIN32
  // tmpfile opens in binary, so text mode has to be asked for.
  _setmode(_fileno(file), _O_TEXT);
#endif
  return file;
}

std::string fileBytes(std::FILE* file) {
  // Pending bytes must go out before the mode changes, or they would be written without their CR.
  std::fflush(file);
#ifdef _WIN32
  const int mode = _setmode(_fileno(file), _O_BINARY);
#endif
  std::rewind(file);
  std::string bytes;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
#ifdef _WIN32
  _setmode(_fileno(file), mode);
#endif
  return bytes;
}

std::FILE* failingWrites() {
#ifdef _WIN32
  return std::fopen("NUL", "rb");
#else
  return std::fopen("/dev/full", "wb");
#endif
}

ChildThreads::ChildThreads(unsigned threads) {
  // Copied into a string, because changing the variable may invalidate the pointer from getenv.
  if (const char* value = std::getenv("CHEMINS_THREADS")) before = value;
  if (threads != 0) setVariable("CHEMINS_THREADS", std::to_string(threads).c_str());
}

// A variable that was not set is removed again, not left empty.
ChildThreads::~ChildThreads() { setVariable("CHEMINS_THREADS", before ? before->c_str() : nullptr); }

}  // namespace chemins::test
