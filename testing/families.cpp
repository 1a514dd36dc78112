#include "families.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/platform.h"

namespace chemins::bench {

namespace {

constexpr std::int32_t kGroup = 10;

void appendRange(std::vector<std::int32_t>& out, std::int32_t first, std::int32_t last, std::int32_t skip) {
  for (std::int32_t point = first; point <= last; ++point) {
    if (point != skip) out.push_back(point);
  }
}

Graph ruled(Family family, std::int32_t size, std::int32_t parameter) {
  Graph graph;
  graph.size = size;
  graph.family = family;
  graph.parameter = parameter;
  return graph;
}

// A seed names one graph: 4 x points distinct pairs, drawn in this order.
// Other draws would change every generated file and the figures measured on
// them. Below 9 points there are fewer pairs than that: the graph is then
// complete, every pair drawn.
Graph sparse(std::int32_t points, std::uint32_t seed) {
  Graph graph = ruled(Family::Sparse, points, 0);
  graph.lists.resize(static_cast<std::size_t>(points));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> pick(0, points - 1);
  const std::int64_t pairs = std::int64_t{points} * (points - 1) / 2;
  const std::int64_t edges = std::min(std::int64_t{4} * points, pairs);
  for (std::int64_t added = 0; added < edges && points > 1;) {
    const std::int32_t a = pick(random);
    const std::int32_t b = pick(random);
    auto& fromA = graph.lists[static_cast<std::size_t>(a)];
    if (a != b && std::find(fromA.begin(), fromA.end(), b) == fromA.end()) {
      fromA.push_back(b);
      graph.lists[static_cast<std::size_t>(b)].push_back(a);
      ++added;
    }
  }
  for (auto& list : graph.lists) std::sort(list.begin(), list.end());
  return graph;
}

using Tile = std::array<std::uint64_t, 64>;

// In place: bit r of word c moves to bit c of word r, by swapping ever smaller
// square blocks.
void transpose(Tile& tile) {
  std::uint64_t mask = 0x00000000FFFFFFFF;
  for (std::size_t half = 32; half != 0; half >>= 1, mask ^= mask << half) {
    for (std::size_t k = 0; k < 64; k = ((k | half) + 1) & ~half) {
      const std::uint64_t swap = ((tile[k] >> half) ^ tile[k | half]) & mask;
      tile[k | half] ^= swap;
      tile[k] ^= swap << half;
    }
  }
}

// Rows [64 block, 64 block + 64) hold bits only above the diagonal; each
// 64 x 64 tile of them is mirrored below it.
void mirrorBlock(Graph& graph, std::size_t block) {
  const auto n = static_cast<std::size_t>(graph.size);
  auto row = [&](std::size_t r) { return graph.bits.data() + r * graph.wordsPerRow; };
  for (std::size_t word = block; word < graph.wordsPerRow; ++word) {
    Tile tile{};
    for (std::size_t k = 0; k < 64 && 64 * block + k < n; ++k) tile[k] = row(64 * block + k)[word];
    transpose(tile);
    for (std::size_t k = 0; k < 64 && 64 * word + k < n; ++k) row(64 * word + k)[block] |= tile[k];
  }
}

// Each pair joined with probability one half, except the first and last
// points, kept apart so that the search needs more than one layer. The pairs
// are drawn row by row above the diagonal, then mirrored.
Graph dense(std::int32_t points, std::uint32_t seed) {
  Graph graph = ruled(Family::Dense, points, 0);
  graph.wordsPerRow = (static_cast<std::size_t>(points) + 63) / 64;
  graph.bits.assign(graph.wordsPerRow * static_cast<std::size_t>(points), 0);
  std::mt19937 random(seed);
  for (std::int32_t a = 0; a < points; ++a) {
    std::uint64_t* row = graph.bits.data() + static_cast<std::size_t>(a) * graph.wordsPerRow;
    for (std::int32_t b = a + 1; b < points; ++b) {
      const std::uint64_t draw = random() & 1U;
      row[b / 64] |= (a != 0 || b != points - 1 ? draw : 0) << (b % 64);
    }
  }
  for (std::size_t block = 0; block < graph.wordsPerRow; ++block) mirrorBlock(graph, block);
  return graph;
}

void denseNeighbours(const Graph& graph, std::int32_t point, std::vector<std::int32_t>& out) {
  const std::uint64_t* row = graph.bits.data() + static_cast<std::size_t>(point) * graph.wordsPerRow;
  for (std::size_t word = 0; word < graph.wordsPerRow; ++word) {
    for (std::uint64_t bits = row[word]; bits != 0; bits &= bits - 1) {
      out.push_back(static_cast<std::int32_t>(word * 64) + std::countr_zero(bits));
    }
  }
}

void gridNeighbours(std::int32_t side, std::int32_t point, std::vector<std::int32_t>& out) {
  const std::int32_t row = point / side;
  const std::int32_t column = point % side;
  if (row > 0) out.push_back(point - side);
  if (column > 0) out.push_back(point - 1);
  if (column + 1 < side) out.push_back(point + 1);
  if (row + 1 < side) out.push_back(point + side);
}

// Point 0, then groups of ten, each point joined to every point of the next
// group, then the last point joined to the whole last group.
void layeredNeighbours(std::int32_t size, std::int32_t point, std::vector<std::int32_t>& out) {
  const std::int32_t groups = (size - 2) / kGroup;
  auto group = [&](std::int32_t g) { appendRange(out, 1 + g * kGroup, kGroup + g * kGroup, -1); };
  if (point == 0 || point == size - 1) {
    group(point == 0 ? 0 : groups - 1);
    return;
  }
  const std::int32_t g = (point - 1) / kGroup;
  if (g == 0) out.push_back(0);
  if (g > 0) group(g - 1);
  if (g + 1 < groups) group(g + 1);
  if (g + 1 == groups) out.push_back(size - 1);
}

// Points [0, half) a clique, and a path from half - 1 to the last point.
void lollipopNeighbours(std::int32_t size, std::int32_t half, std::int32_t point,
                        std::vector<std::int32_t>& out) {
  if (point < half) {
    appendRange(out, 0, half - 1, point);
    if (point == half - 1 && half < size) out.push_back(half);
    return;
  }
  if (point > 0) out.push_back(point - 1);
  if (point + 1 < size) out.push_back(point + 1);
}

// A path from point 0 to half, and points [half, size) a clique.
void pathCliqueNeighbours(std::int32_t size, std::int32_t half, std::int32_t point,
                          std::vector<std::int32_t>& out) {
  if (point < half) {
    if (point > 0) out.push_back(point - 1);
    out.push_back(point + 1);
    return;
  }
  if (point == half && half > 0) out.push_back(half - 1);
  appendRange(out, half, size - 1, point);
}

// Zeros and separators of a whole row, to be copied from.
std::string zeroRow(std::size_t size) {
  std::string zeros(2 * size, ' ');
  for (std::size_t column = 0; column < size; ++column) zeros[2 * column] = '0';
  return zeros;
}

// One row of the matrix: cells of one character are set in place over the
// zeros; longer ones make the row from runs of zeros and the value's text.
void buildRow(std::string& line, const std::string& zeros, const std::vector<std::int32_t>& joined,
              const std::string& valueText) {
  if (valueText.size() == 2) {
    line.assign(zeros);
    for (const std::int32_t column : joined) line[2 * static_cast<std::size_t>(column)] = valueText[0];
    return;
  }
  line.clear();
  std::size_t next = 0;
  for (const std::int32_t column : joined) {
    line.append(zeros, 0, 2 * (static_cast<std::size_t>(column) - next));
    line += valueText;
    next = static_cast<std::size_t>(column) + 1;
  }
  line.append(zeros, 0, zeros.size() - 2 * next);
}

// In writes of at most 128 KiB: a pipe's writer holds the pipe while it
// copies, and its reader waits that long; a whole row of a large matrix at
// once would have writer and reader take turns instead of copying side by
// side.
bool writeAll(int fd, const char* bytes, std::size_t length) {
  constexpr std::size_t kMostBytes = std::size_t{128} << 10;
  while (length > 0) {
    const platform::ByteCount wrote = platform::writeSome(fd, bytes, std::min(length, kMostBytes));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    length -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Writes `value` into the cells `joined` of a row of one-character cells.
void setRow(std::string& line, const std::vector<std::int32_t>& joined, char value) {
  for (const std::int32_t column : joined) line[2 * static_cast<std::size_t>(column)] = value;
}

}  // namespace

const std::vector<std::string>& familyNames() {
  static const std::vector<std::string> names{"path",    "grid",     "sparse",      "dense",
                                              "layered", "lollipop", "path-clique", "band"};
  return names;
}

Graph makeFamily(std::string_view family, std::int32_t points, std::uint32_t seed) {
  if (points < 1) return Graph{};
  if (family == "path") return ruled(Family::Path, points, 0);
  if (family == "grid") {
    const auto side = static_cast<std::int32_t>(std::sqrt(static_cast<double>(points)));
    return ruled(Family::Grid, side * side, side);
  }
  if (family == "sparse") return sparse(points, seed);
  if (family == "dense") return dense(points, seed);
  if (family == "layered") return ruled(Family::Layered, 2 + std::max(1, (points - 2) / kGroup) * kGroup, 0);
  if (family == "lollipop") return ruled(Family::Lollipop, points, points / 2);
  if (family == "path-clique") return ruled(Family::PathClique, points, points / 2);
  // A band narrower than one would join nothing: small bands are paths.
  if (family == "band") return ruled(Family::Band, points, std::max(1, points / 40));
  return Graph{};
}

void neighbours(const Graph& graph, std::int32_t point, std::vector<std::int32_t>& out) {
  out.clear();
  const std::int32_t n = graph.size;
  switch (graph.family) {
    case Family::Path:
    case Family::Band: {
      const std::int32_t width = std::max(1, graph.parameter);
      appendRange(out, std::max(0, point - width), std::min(n - 1, point + width), point);
      return;
    }
    case Family::Grid:
      return gridNeighbours(graph.parameter, point, out);
    case Family::Sparse:
      out = graph.lists[static_cast<std::size_t>(point)];
      return;
    case Family::Dense:
      return denseNeighbours(graph, point, out);
    case Family::Layered:
      return layeredNeighbours(n, point, out);
    case Family::Lollipop:
      return lollipopNeighbours(n, graph.parameter, point, out);
    case Family::PathClique:
      return pathCliqueNeighbours(n, graph.parameter, point, out);
  }
}

std::vector<std::int32_t> graphCells(const Graph& graph) {
  const auto n = static_cast<std::size_t>(graph.size);
  std::vector<std::int32_t> cells(n * n, 0);
  std::vector<std::int32_t> joined;
  for (std::int32_t point = 0; point < graph.size; ++point) {
    neighbours(graph, point, joined);
    for (const std::int32_t other : joined)
      cells[static_cast<std::size_t>(point) * n + static_cast<std::size_t>(other)] = 1;
  }
  return cells;
}

// The blank after the m-th number of a row made a line end wherever m * lines
// / n steps up, so that the row takes `lines` lines.
std::string wrapRow(const std::string& line, std::size_t n, std::int32_t lines, const std::string& lineEnd) {
  const auto parts = static_cast<std::size_t>(lines);
  std::string wrapped;
  std::size_t ended = 0;
  for (const char c : line) {
    ended += c == ' ' ? 1 : 0;
    const bool cut = c == ' ' && ended * parts / n != (ended - 1) * parts / n;
    wrapped += cut ? lineEnd : std::string(1, c);
  }
  return wrapped;
}

void writeMatrix(std::FILE* file, const Graph& graph, const Layout& layout) {
  const auto n = static_cast<std::size_t>(graph.size);
  const std::string zeros = zeroRow(n);
  const std::string valueText = std::to_string(layout.value) + " ";
  const std::string lineEnd = layout.crlf ? "\r\n" : "\n";
  std::vector<std::int32_t> joined;
  std::string line;
  for (std::int32_t row = 0; row < graph.size; ++row) {
    neighbours(graph, row, joined);
    buildRow(line, zeros, joined, valueText);
    line.back() = layout.crlf ? '\r' : '\n';
    if (layout.crlf) line.push_back('\n');
    if (layout.loopLast && row + 1 == graph.size) line[line.size() - lineEnd.size() - 1] = '1';
    if (layout.linesPerRow > 1) line = wrapRow(line, n, layout.linesPerRow, lineEnd);
    std::fwrite(line.data(), 1, line.size(), file);
  }
}

bool streamMatrix(int fd, const Graph& graph, const Layout& layout) {
  const auto n = static_cast<std::size_t>(graph.size);
  const std::string zeros = zeroRow(n);
  const std::string valueText = std::to_string(layout.value) + " ";
  const std::string lineEnd = layout.crlf ? "\r\n" : "\n";
  const bool inPlace = valueText.size() == 2;
  std::string line = zeros.substr(0, 2 * n - 1) + lineEnd;
  std::vector<std::int32_t> joined;
  for (std::int32_t row = 0; row < graph.size; ++row) {
    neighbours(graph, row, joined);
    if (inPlace) {
      setRow(line, joined, valueText[0]);
    } else {
      buildRow(line, zeros, joined, valueText);
      line.replace(line.size() - 1, 1, lineEnd);
    }
    if (layout.loopLast && row + 1 == graph.size) line[line.size() - lineEnd.size() - 1] = '1';
    if (!writeAll(fd, line.data(), line.size())) return false;
    if (inPlace) setRow(line, joined, '0');
  }
  return true;
}

void writeNames(std::FILE* file, std::int32_t size) {
  for (std::int32_t point = 1; point <= size; ++point) {
    std::fprintf(file, "Lieu%08d\r\n", point);
  }
}

Graph familyFromWords(const std::string& family, const std::string& points, const std::string* seed) {
  const auto seedValue =
      static_cast<std::uint32_t>(seed != nullptr ? std::strtoul(seed->c_str(), nullptr, 10) : 1);
  Graph graph = makeFamily(family, std::atoi(points.c_str()), seedValue);
  if (graph.size == 0) {
    std::fprintf(stderr, "unknown family or size\n");
  }
  return graph;
}

}  // namespace chemins::bench
