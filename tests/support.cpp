#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "edge_report.h"
#include "matrix_parts.h"

namespace chemins::test {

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
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  const MatrixRead read = readMatrix(state, file, ReadMode::Whole).status;
  std::fclose(file);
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
      text += "Point " + std::to_string(a) + " => Point " + std::to_string(b) + "\t\t";
    }
    text += "\n";
  }
  return text;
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

ssize_t failingRead(int, void* into, std::size_t length, void* context) {
  FailingBytes& source = *static_cast<FailingBytes*>(context);
  if (source.pos == source.failAt && source.error != 0) {
    errno = source.error;
    if (source.error == EINTR) source.error = 0;
    return -1;
  }
  const std::size_t stop =
      source.error != 0 ? std::min(source.failAt, source.bytes.size()) : source.bytes.size();
  const std::size_t step = std::min(length, stop - std::min(stop, source.pos));
  std::memcpy(into, source.bytes.data() + source.pos, step);
  source.pos += step;
  return static_cast<ssize_t>(step);
}

std::FILE* failingStream(FailingBytes& source) {
  const cookie_io_functions_t functions{
      [](void* cookie, char* into, std::size_t length) { return failingRead(-1, into, length, cookie); },
      nullptr, nullptr, nullptr};
  std::FILE* file = fopencookie(&source, "r", functions);
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace chemins::test
