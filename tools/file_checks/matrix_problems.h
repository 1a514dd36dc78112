// Where matrice.txt goes wrong, said like a compiler says it: LINE:COLUMN
// (1-based, the column counted in bytes) of the number or character concerned.
//
// One pass over the file, driven by the program's own number conversion over
// a source that follows lines and columns, gives every number the cell the
// program's reader gives it: the k-th conversion of the file, failed or not,
// is cell k (row k mod size, column k div size), and one byte is skipped after
// every conversion. Cell (row, column) is the link that the line of point
// column + 1 gives to point row + 1: in the usual one-row-per-line layout,
// line L, number P is the entry between point L and point P.
//
// It finds characters where a number should begin, numbers beyond 32 bits,
// nonzero entries on the diagonal, entries of 2 or more, pairs of entries that
// should mirror each other and do not, fewer numbers than size x size, and,
// when the first line holds `size` numbers (the usual layout), each later line
// that holds another count (a warning, not an error).
//
// Invariants:
// - The first kShownProblems problems by position are kept whole, the others
//   only counted; the shortfall of numbers is counted apart.
// - Memory, besides one chunk of the file: the nonzero entries whose mirror
//   is still ahead, one bit each for the 1s and the -1s (at most size x size
//   bits a plane, as the program's own matrix), 8 bytes each for the other
//   values, released column by column as their mirrors are met; and one mark
//   per 65536 cells, from which a second, short read finds where the first
//   entry of each kept pair stands.
// - Nothing here reads the library's matrix: the pass holds what it needs, so
//   it stays right whatever the reader kept or where it stopped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace chemins::file_checks {

constexpr std::size_t kShownProblems = 20;

// 1-based; line 0 when not known.
struct Place {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

enum class ProblemKind { StrayCharacter, LoneSign, Overflow, Diagonal, TwoOrMore, Asymmetric, LineCount };

struct MatrixProblem {
  ProblemKind kind = ProblemKind::StrayCharacter;
  std::uint64_t cell = 0;   // the cell concerned; for a pair, the one met first
  std::uint32_t order = 0;  // among the problems of one cell, in the order of the file
  Place place;
  std::int32_t value = 0;       // the value the program takes (the nearest 32-bit value)
  int character = 0;            // StrayCharacter, LoneSign: the byte
  bool refused = false;         // the program refuses the matrix for it
  std::uint64_t otherCell = 0;  // Asymmetric: the mirror, further on in the file
  Place otherPlace;
  std::int32_t otherValue = 0;
  std::uint64_t line = 0;  // LineCount: the line and how many numbers it holds
  std::uint64_t count = 0;
};

struct MatrixFindings {
  std::vector<MatrixProblem> shown;  // in the order of the file
  std::uint64_t errors = 0;          // every problem but the warnings, the shortfall included
  std::uint64_t warnings = 0;
  std::uint64_t refusals = 0;  // problems for which the program refuses the matrix
  std::uint64_t numbers = 0;   // numbers read into cells
  std::uint64_t strays = 0;    // failed conversions, each costing a cell
  std::uint64_t needed = 0;    // size x size
  bool shortOfNumbers = false;
  int readError = 0;      // the errno of a read that failed: the findings are then partial
  bool noMemory = false;  // the mirrors could not all be kept: the pairs found are partial
};

// Reads the whole stream from its start. Without `pairs` the mirrors are not
// compared (for a size whose matrix cannot be had in memory, where the program
// would not read the file at all). Runs of the usual layout where nothing is
// wrong are taken 32 numbers at a time unless `fast` is false, which the tests
// use to check that shortcut against the number-by-number pass.
MatrixFindings locateProblems(std::FILE* file, std::int32_t size, bool pairs, bool fast = true);

// The lines that say the findings, without line feeds: one
// "matrice.txt:LINE:COLUMN: message" per problem kept, one line for the others
// when there are more, and the shortfall.
std::vector<std::string> problemLines(const MatrixFindings& findings, std::int32_t size);

// "LINE:COLUMN", as places are written in every message.
std::string placeText(const Place& place);

// "1 problème", "3 problèmes".
std::string countOf(std::uint64_t count, const char* singular, const char* plural);

}  // namespace chemins::file_checks
