// The two files of an imported network, in the layouts the program reads.
//
// - matrice.txt: one row per line, cells separated by single blanks, each
//   line ended by a line feed. Rows are made one at a time from the points'
//   lists of neighbours, so the memory is that of the edges and one row, never
//   size x size.
// - texte.txt: one record per point, in point order: the name, blanks up to
//   the longest name in bytes, then CR LF. With the width answer one less than
//   the longest name, a record is width + 3 bytes, the program's pitch, and
//   every name is read whole, whatever its bytes (UTF-8 included).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "import_model.h"

namespace chemins::importer {

// The neighbours of each point under the new numbering, ascending:
// point p's are neighbours[starts[p] .. starts[p + 1]).
struct Network {
  std::uint32_t size = 0;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> neighbours;
  std::vector<std::int32_t> values;
};

Network networkOf(const ImportModel& model, const std::vector<std::uint32_t>& order);

// The longest name, in bytes; the width to answer is one less.
std::size_t longestName(const ImportModel& model);

// False when a write failed.
bool writeMatrix(std::FILE* file, const Network& network);
bool writeNames(std::FILE* file, const ImportModel& model, const std::vector<std::uint32_t>& order);

// Whether some walk leads from point 1 to the last point; when none does, the
// program says so instead of printing layers.
bool lastReachable(const Network& network);

}  // namespace chemins::importer
