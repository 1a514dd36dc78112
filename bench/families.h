// Generated networks for benchmarks and tests: a path, a square grid, random
// sparse and dense graphs, and the layered groups where every point of a group
// is joined to every point of the next. Point 0 is where the search starts and
// the last point its goal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace chemins::bench {

// An undirected graph without loops, as a size x size table of 0 and 1.
struct Graph {
  std::int32_t size = 0;
  std::vector<std::uint8_t> joined;  // joined[a * size + b], symmetric
};

const std::vector<std::string>& familyNames();

// The named family with about `points` points (a grid takes the largest square
// that fits, the layered groups whole groups of ten). Empty graph for an
// unknown name.
Graph makeFamily(std::string_view family, std::int32_t points, std::uint32_t seed);

// The matrix in the usual layout: one row per line, single blanks, lines
// ended by LF or CR LF.
void writeMatrix(std::FILE* file, const Graph& graph, bool crlf);

// Fixed-pitch names "Lieu" and eight digits, each ended by CR LF, so that
// nameWidth is kNameWidth.
constexpr std::int32_t kNameWidth = 11;
void writeNames(std::FILE* file, std::int32_t size);

}  // namespace chemins::bench
