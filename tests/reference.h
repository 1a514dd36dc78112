// Plain transcriptions of the program's rules, kept apart from the fast code
// that they check: the reading of the matrix one character at a time, the
// check cell by cell, the layer loops size x size per layer, and the bounded
// line read of a name from a whole names file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "matrix_file.h"

namespace chemins::test {

// `starts` holds, for each conversion made, the offset of its first
// character: its sign or first digit, or the character met where a number
// should begin.
struct ReadResult {
  MatrixRead status;
  std::vector<std::int32_t> cells;
  std::vector<std::size_t> starts = {};
};

ReadResult literalRead(const std::string& bytes, std::size_t count);

bool literalCheck(const std::vector<std::int32_t>& cells, std::int32_t size);

// Numbered edges for answer 0, no edge text for any other answer.
std::string literalSearch(std::int32_t size, const std::vector<std::int32_t>& cells,
                          std::int32_t namesAnswer = 0);

// The name of `point` read from the whole file with `width`, or `previous`
// when the record yields nothing; empty for a width outside 0 .. 998.
std::string literalName(const std::string& file, std::int32_t width, std::int32_t point,
                        const std::string& previous);

}  // namespace chemins::test
