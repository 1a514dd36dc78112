// The program's two files read as the program reads them, for the tools
// (chemins-verifier, chemins-dessiner and chemins-importer): the defaults
// they take from the two files, the loading of the matrix and of the names
// exactly as the program does it, the search recorded instead of printed, and
// the verdict line on a matrix.
//
// Invariants:
// - The rules are the program's own: numbers go through its conversion, the
//   matrix through its reader and check, names through its lookup, the
//   search is its search. Nothing here decides differently from the program.
// - Cells are only ever read through cellAt; the storage is the library's.
// - Nothing here writes to a state's output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layered_search.h"
#include "matrix_problems.h"
#include "run_state.h"

namespace chemins::file_checks {

// How many numbers the first line holds (the size the usual one-row-per-line
// layout implies), counted with the program's own number conversion; 0 when none.
std::int32_t sizeFromLayout(std::string_view firstLine);

// The width the first record of a names file implies: the length of its first
// line without the line end (LF or CR LF), minus one; -1 when there is no line.
std::int32_t widthFromRecords(std::string_view namesStart);

// How much of a names file the tools read to find the width its first line
// implies: a first line longer than that implies a width far beyond what the
// program can use (998) all the same, and is not read to its end.
constexpr std::uint64_t kFirstLineBytes = std::uint64_t{1} << 20;

// widthFromRecords for the file at `path`, on at most its first
// kFirstLineBytes bytes, counted as they go by: a first line of gigabytes
// costs neither memory nor time. -1 when the file is empty, is not a regular
// file or cannot be opened.
std::int32_t widthOfFile(const std::string& path);

// Whether `path` names a regular file, its links followed.
bool isRegularFile(const std::string& path);

// The first line of a file, read without reading the rest (line end excluded);
// nullopt when the file cannot be opened or is not a regular file.
std::optional<std::string> firstLineOf(const std::string& path);

// The count of numbers on the first line of a file, as sizeFromLayout counts
// them, taken as the bytes go by: a first line of gigabytes costs no memory.
// `opened` is false when the file is not a regular file or cannot be opened;
// `error` is the errno of a failed open or read, 0 when there was none.
// Without `count` the file is only opened, and its first byte read.
struct FirstLine {
  bool opened = false;
  int error = 0;
  std::int32_t numbers = 0;
};

FirstLine countFirstLine(const std::string& path, bool count = true);

// Unreadable: a read error, which says nothing of what the file holds.
enum class MatrixVerdict { Missing, NoMemory, Usable, Unusable, Unreadable };

// Creates the storage for `size` points in `state` and reads and checks
// folder/matrice.txt exactly as the program does (same reader, same check).
// When the file cannot be read, `readError` (if given) receives the errno.
MatrixVerdict loadMatrix(RunState& state, const std::string& folder, std::int32_t size,
                         int* readError = nullptr);

// The verifier's verdict line for folder/matrice.txt read with `size`, without
// a line feed (e.g. "matrice.txt : utilisable, taille 4" or the unusable form
// with the count of problems). Used by the dessiner to say why it cannot draw.
std::string matrixVerdictLine(const std::string& folder, std::int32_t size);

// Opens folder/texte.txt when it exists and loads, as the program does, what
// the records of state.size points can reach with `width` (sets
// state.nameWidth). False when there is no such file.
bool openNames(RunState& state, const std::string& folder, std::int32_t width);

// The name of `point` (0-based) exactly as the program prints it, through the
// library's own lookup; empty when the record yields nothing.
std::string nameOf(const RunState& state, std::int32_t point);

// An edge the search selected. Layers count from 1.
struct RecordedEdge {
  std::int64_t layer;
  std::int32_t source;
  std::int32_t destination;
};

// What a search did: the edges it selected (when asked to keep them), how it
// ended, and the program's own words after the layers when it ended without
// reaching the last point (empty otherwise).
struct SearchRecord {
  std::vector<RecordedEdge> edges;
  SearchEnd end;
  std::string endMessage;
};

// The program's own words after the layers of a search that ended as `kind`
// on `size` points ("Point 4 inaccessible depuis le point 1"); empty when it
// prints none.
std::string endMessageOf(SearchEnd::Kind kind, std::int32_t size);

// The search on the usable matrix of `state`, recorded instead of printed.
SearchRecord recordSearch(RunState& state, bool keepEdges);

// folder/name, or name alone for the working folder (an empty folder).
std::string pathIn(const std::string& folder, std::string_view name);

// A matrix file as the tools report on it: the program's verdict and, when the
// program would not use the matrix, the problems located in the file.
struct MatrixReport {
  MatrixVerdict verdict = MatrixVerdict::Missing;
  std::int32_t size = 0;
  int readError = 0;        // the errno of a read that failed, in either pass
  MatrixFindings findings;  // filled for Unusable and NoMemory
};

// loadMatrix, then, unless the matrix is usable, the storage released and the
// file read again to locate its problems. A usable matrix stays in `state`,
// ready for the search.
MatrixReport reportOnMatrix(RunState& state, const std::string& folder, std::int32_t size);

// The verdict line of a report, without a line feed.
std::string verdictLine(const MatrixReport& report);

}  // namespace chemins::file_checks
