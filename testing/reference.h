// Plain transcriptions of the program's rules, kept apart from the fast code
// that they check: the reading of the matrix one character at a time, the
// check cell by cell, the layer loops size x size per layer, the bounded line
// read of a name from a whole names file, and a whole run from the console's
// bytes and the two files, memory taken as always enough.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "matrix_file.h"
#include "simd/simd.h"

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

// Numbered edges for answer 0, `names` (one per point) for answer 1, no edge
// text for any other answer.
std::string literalSearch(std::int32_t size, const std::vector<std::int32_t>& cells,
                          std::int32_t namesAnswer = 0, const std::vector<std::string>& names = {});

// The name of `point` read from the whole file with `width`, or `previous`
// when the record yields nothing; empty for a width outside 0 .. 998.
std::string literalName(const std::string& file, std::int32_t width, std::int32_t point,
                        const std::string& previous);

// The three answers read from the console's bytes, and the questions asked
// for them: a number after blanks, with its sign, taken as the nearest 32-bit
// value; anything else is a missing answer and costs the rest of its line.
struct Dialogue {
  std::int32_t size = 0;
  std::int32_t namesAnswer = 0;
  std::int32_t width = -1;
  std::string asked;  // the questions, then the blank line
};

Dialogue literalDialogue(const std::string& console);

// What the program prints on the console: the dialogue, then the verdict or
// the search. A missing file is nullopt.
std::string literalRun(const std::string& console, const std::optional<std::string>& matrix,
                       const std::optional<std::string>& names);

// What each byte of the 64 at `bytes` is, byte by byte.
WindowMasks literalClassify(const char* bytes);

// The plain numbers that open the window at `bytes`: a 0 or a 1 followed by
// one non-digit, which is not a line feed when `inLine`. `ones` has bit k set
// when number k of them is 1.
struct PlainNumbers {
  std::uint32_t count;
  std::uint32_t ones;
};
PlainNumbers literalPlainNumbers(const char* bytes, bool inLine);

// The reader's conversions from the start of `bytes`, each with the byte
// skipped after it, as long as each gives a 0, a 1 or a -1 and skips a byte of
// white space within the whole windows of 64 bytes that `bytes` holds; at
// most `most` of them, and none past a window in which 32 of them skip their
// byte. `bytes` is where the last one's skipped byte ends.
struct NumberPrefix {
  std::vector<std::int32_t> values;
  std::size_t bytes = 0;
};
NumberPrefix literalNumberPrefix(const std::string& bytes, std::size_t most);

}  // namespace chemins::test
