// Generated networks for benchmarks and tests: a path, a square grid, random
// sparse and dense graphs, the layered groups where every point of a group is
// joined to every point of the next, a clique then a path (lollipop), a path
// then a clique, and a band of near neighbours. Point 0 is where the search
// starts and the last point its goal.
//
// A graph is kept as its rule, not as a size x size table: the points joined
// to one point are made when asked for, in ascending order, so that a file of
// 40,000 points is written row by row in little memory. Only the random
// families keep what they drew: a list per point for the sparse one, one bit
// per cell for the dense one (size^2 / 8 bytes). Every graph is undirected and
// has no loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace chemins::bench {

enum class Family { Path, Grid, Sparse, Dense, Layered, Lollipop, PathClique, Band };

struct Graph {
  std::int32_t size = 0;  // 0 for an unknown family
  Family family = Family::Path;
  // The grid's side, the band's width, or the first point of the second half
  // of a lollipop or a path then clique.
  std::int32_t parameter = 0;
  std::vector<std::vector<std::int32_t>> lists;  // sparse: each point's neighbours, ascending
  std::vector<std::uint64_t> bits;               // dense: row a, point b at bit a * wordsPerRow * 64 + b
  std::size_t wordsPerRow = 0;
};

const std::vector<std::string>& familyNames();

// The named family with about `points` points (a grid takes the largest square
// that fits, the layered groups whole groups of ten). Size 0 for an unknown
// name or fewer than one point.
Graph makeFamily(std::string_view family, std::int32_t points, std::uint32_t seed);

// makeFamily from the words of a command line (the seed 1 when `seed` is
// null); on size 0 it says "unknown family or size" on standard error, so
// that every generator refuses the same words the same way.
Graph familyFromWords(const std::string& family, const std::string& points, const std::string* seed);

// Replaces `out` with the points joined to `point`, ascending.
void neighbours(const Graph& graph, std::int32_t point, std::vector<std::int32_t>& out);

// Every cell, column by column (which for a symmetric matrix is row by row):
// 1 where two points are joined, else 0. For the small graphs of tests.
std::vector<std::int32_t> graphCells(const Graph& graph);

// How the matrix is written: the usual layout, one row per line, single
// blanks, lines ended by LF or CR LF. Every nonzero entry is `value` (both
// cells of an edge alike, so the matrix stays symmetric); with `loopLast` the
// last diagonal cell is 1, which makes the matrix unusable while the file
// keeps its length and differs only in its last number, so that a run on it
// reads the whole file and stops at the check. With `linesPerRow` above 1,
// writeMatrix writes each row over that many lines of about as many numbers
// (each number on a line of its own when they are more than the points).
struct Layout {
  bool crlf = false;
  std::int32_t value = 1;
  bool loopLast = false;
  std::int32_t linesPerRow = 1;
};

void writeMatrix(std::FILE* file, const Graph& graph, const Layout& layout);

// The same bytes handed straight to the descriptor `fd`, a row per write():
// for entries of one character the row is kept as text, its few entries set
// before it is written and put back to 0 after, so that a matrix far larger
// than any disk streams through a pipe faster than a reader takes it. False,
// with errno set, when a write fails.
bool streamMatrix(int fd, const Graph& graph, const Layout& layout);

// Fixed-pitch names "Lieu" and eight digits, each ended by CR LF, so that
// nameWidth is kNameWidth.
constexpr std::int32_t kNameWidth = 11;
void writeNames(std::FILE* file, std::int32_t size);

}  // namespace chemins::bench
