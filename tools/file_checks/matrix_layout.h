// Layouts of matrice.txt that people write by mistake, named before the
// problems they cause, since each makes every later number land elsewhere
// and the problems alone do not say why:
// - a byte order mark (EF BB BF), three stray characters for the program;
// - the size typed on the first line: a first line holding one number equal
//   to the count of the lines that follow;
// - digits without separators ("0101"), one number for the program;
// - a header row or column of names, as a spreadsheet writes a table.
//
// Invariants: only the start of the file and, for the size, the count of
// its lines are looked at; nothing here changes the verdict, which stays the
// program's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chemins::file_checks {

// The start of the file, as much as the first lines need.
constexpr std::size_t kLayoutBytes = std::size_t{64} << 10;

// "matrice.txt:1:1: ..." lines for `start`, the first bytes of the file;
// `linesAfterFirst` is the count of lines holding something after the
// first, when the first line holds a single number (nullopt otherwise).
std::vector<std::string> matrixLayoutLines(std::string_view start,
                                           std::optional<std::uint64_t> linesAfterFirst);

// Whether the first line of `start` holds one number alone.
bool firstLineIsOneNumber(std::string_view start);

// The same, read from folder/matrice.txt; nothing when it cannot be read.
std::vector<std::string> matrixLayoutLinesOf(const std::string& folder);

}  // namespace chemins::file_checks
