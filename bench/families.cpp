/*
 * Builds each network as a full table of size x size bytes and writes such a table, or a list of
 * names, as text. makeFamily picks the builder by name; each builder starts from the zeroed table
 * of emptyGraph and adds edges through join alone, which keeps the table symmetric. Only the
 * sparse and dense builders use the seed. The writers append to a stream that the caller opens and
 * closes.
 */
#include "families.h"

#include <cmath>
#include <random>

namespace chemins::bench {

namespace {

void join(Graph& graph, std::int32_t a, std::int32_t b) {
  const auto n = static_cast<std::size_t>(graph.size);
  // Widened before multiplying: at 50,000 points the index passes the range of 32 bits.
  graph.joined[static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b)] = 1;
  graph.joined[static_cast<std::size_t>(b) * n + static_cast<std::size_t>(a)] = 1;
}

Graph emptyGraph(std::int32_t size) {
  Graph graph;
  graph.size = size;
  graph.joined.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  return graph;
}

Graph path(std::int32_t points) {
  Graph graph = emptyGraph(points);
  for (std::int32_t a = 0; a + 1 < points; ++a) {
    join(graph, a, a + 1);
  }
  return graph;
}

Graph grid(std::int32_t points) {
  // The root is cut to a whole number: 5000 points give a side of 70, so 4900 points.
  const auto side = static_cast<std::int32_t>(std::sqrt(static_cast<double>(points)));
  Graph graph = emptyGraph(side * side);
  for (std::int32_t row = 0; row < side; ++row) {
    for (std::int32_t column = 0; column < side; ++column) {
      const std::int32_t here = row * side + column;
      // Right and lower neighbours suffice, since join sets the mirror cell. The bound keeps a
      // row's end apart from the next row's start: with side 3, point 2 is not joined to 3.
      if (column + 1 < side) join(graph, here, here + 1);
      if (row + 1 < side) join(graph, here, here + side);
    }
  }
  return graph;
}

// Each pair joined with probability one half, except the first and last
// points, kept apart so that the search needs more than one layer.
Graph dense(std::int32_t points, std::uint32_t seed) {
  Graph graph = emptyGraph(points);
  std::mt19937 random(seed);
  for (std::int32_t a = 0; a < points; ++a) {
    for (std::int32_t b = a + 1; b < points; ++b) {
      // The draw comes first, so every pair uses one number, even the pair kept apart.
      if ((random() & 1U) != 0 && (a != 0 || b != points - 1)) join(graph, a, b);
    }
  }
  return graph;
}

Graph sparse(std::int32_t points, std::uint32_t seed) {
  Graph graph = emptyGraph(points);
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> pick(0, points - 1);
  const std::int64_t edges = std::int64_t{4} * points;
  for (std::int64_t added = 0; added < edges && points > 1;) {
    const std::int32_t a = pick(random);
    const std::int32_t b = pick(random);
    const auto at =
        static_cast<std::size_t>(a) * static_cast<std::size_t>(points) + static_cast<std::size_t>(b);
    // Loops and repeated pairs are drawn again uncounted, so the edges added are distinct.
    if (a != b && graph.joined[at] == 0) {
      join(graph, a, b);
      ++added;
    }
  }
  return graph;
}

// Point 0, then groups of ten, each point joined to every point of the next
// group, then the last point joined to the whole last group.
Graph layered(std::int32_t points) {
  constexpr std::int32_t kGroup = 10;
  // 5000 points give 4998 / 10 = 499 groups, 4992 points in all; a small request still gets one
  // group, 12 points.
  const std::int32_t groups = std::max(1, (points - 2) / kGroup);
  Graph graph = emptyGraph(2 + groups * kGroup);
  auto member = [](std::int32_t group, std::int32_t k) { return 1 + group * kGroup + k; };
  for (std::int32_t k = 0; k < kGroup; ++k) {
    join(graph, 0, member(0, k));
    join(graph, graph.size - 1, member(groups - 1, k));
  }
  for (std::int32_t group = 0; group + 1 < groups; ++group) {
    for (std::int32_t a = 0; a < kGroup; ++a) {
      for (std::int32_t b = 0; b < kGroup; ++b) join(graph, member(group, a), member(group + 1, b));
    }
  }
  return graph;
}

}  // namespace

const std::vector<std::string>& familyNames() {
  static const std::vector<std::string> names{"path", "grid", "sparse", "dense", "layered"};
  return names;
}

Graph makeFamily(std::string_view family, std::int32_t points, std::uint32_t seed) {
  if (points < 1) return Graph{};
  if (family == "path") return path(points);
  if (family == "grid") return grid(points);
  if (family == "sparse") return sparse(points, seed);
  if (family == "dense") return dense(points, seed);
  if (family == "layered") return layered(points);
  return Graph{};
}

void writeMatrix(std::FILE* file, const Graph& graph, bool crlf) {
  const auto n = static_cast<std::size_t>(graph.size);
  // One buffer serves every row: only the even positions change, the blanks and line ending stay.
  std::string line = std::string(2 * n - 1, ' ') + (crlf ? "\r\n" : "\n");
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t column = 0; column < n; ++column) {
      line[2 * column] = graph.joined[row * n + column] != 0 ? '1' : '0';
    }
    std::fwrite(line.data(), 1, line.size(), file);
  }
}

void writeNames(std::FILE* file, std::int32_t size) {
  for (std::int32_t point = 1; point <= size; ++point) {
    // Names count from 1, table indices from 0.
    std::fprintf(file, "Lieu%08d\r\n", point);
  }
}

}  // namespace chemins::bench
