#include "support.h"

#include <cstdio>
#include <stdexcept>

#include "edge_report.h"
#include "matrix_file.h"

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
                  const std::vector<std::int32_t>& cells, std::int32_t namesAnswer) {
  state.size = size;
  state.namesAnswer = namesAnswer;
  state.out.captured = &captured;
  if (!createStorage(state.storage, state.size)) {
    throw std::runtime_error("no storage");
  }
  if (cells.empty()) {
    return;
  }
  std::string text = matrixText(size, cells);
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  const MatrixRead read = readMatrix(state, file, ReadMode::Whole);
  std::fclose(file);
  if (read == MatrixRead::Short || read == MatrixRead::NoMemory || cellsOf(state) != cells) {
    throw std::runtime_error("matrix text did not read back");
  }
}

std::string searchOutput(std::int32_t size, const std::vector<std::int32_t>& cells, std::int32_t namesAnswer,
                         LayerKernel kernel) {
  RunState state;
  std::string captured;
  prepareState(state, captured, size, cells, namesAnswer);
  state.kernel = kernel;
  printSearch(state);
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

}  // namespace chemins::test
