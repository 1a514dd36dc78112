// The check of a matrix that was read whole: usable means a zero diagonal,
// symmetry, and no entry of 2 or more (negative entries are allowed).
//
// The reader settles the diagonal and the entries of 2 or more as it stores
// them (ReadFindings::settledUnusable, which makes its read Unusable), so the
// check, asked only of a matrix read Complete, is left with the symmetry,
// which it decides for each form of the matrix: planes of bits 64 x 64 tiles
// at a time (or, when the nonzero cells are few, each bit against its
// mirror), the listed values each against its mirror, wide cells block by
// block. The check reads the matrix and never changes it.
#pragma once

#include "bit_matrix.h"
#include "run_state.h"

namespace chemins {

// The most threads a check is shared among (cores.h): more gained nothing
// (README, "Performance").
constexpr unsigned kCheckThreadCap = 8;

// The planes of bits are checked over as many threads as their work is worth
// (checkCells(matrix, threads) sets the count, however little the work, as
// the tests do), each taking the next stretch of tile rows or of columns.
bool checkCells(const Matrix& matrix);
bool checkCells(const Matrix& matrix, unsigned threads);

bool checkMatrix(const RunState& state);

}  // namespace chemins
