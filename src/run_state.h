// The state of one run, shared by every module: the size and the names' width
// as answered, the open names file, the working storage, the one buffered
// writer on the console and the search's options. How edges print is the
// printer's (edge_report.h), built for each search.
//
// Invariants:
// - Point indices are 0-based (0 .. size-1); the user sees index + 1.
// - Column i of the matrix holds the links from source i, row j the links into
//   destination j (see bit_matrix.h). A matrix that passed the check is
//   symmetric, so column j also lists, by row, the sources that link into j.
//   A cell that no number filled is 0.
// - Counts wrap modulo 2^32; every sum and product is done in uint32_t and only
//   compared as int32_t.
// - All the program's text leaves through `out` (see output.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "layered_search.h"
#include "output.h"
#include "simd/simd.h"
#include "working_storage.h"

namespace chemins {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// The names file: the open stream, and once the search is about to print,
// the bytes its records can reach.
struct NamesFile {
  FileHandle stream;
  std::vector<char> bytes;
};

struct RunState {
  std::int32_t size = 0;
  std::int32_t nameWidth = -1;
  NamesFile namesFile;
  WorkingStorage storage;
  Output out;
  SimdPath kernel = SimdPath::Best;
  unsigned searchThreads = 0;  // 0: as many as usableThreads gives the search
  std::uint64_t sharedLayerWords = kSharedLayerWords;
};

// The value of one cell, whatever form the matrix takes.
inline std::int32_t cellAt(const RunState& state, std::int32_t row, std::int32_t column) {
  return cellValue(state.storage.matrix, row, column);
}

}  // namespace chemins
