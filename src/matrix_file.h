// Reading and checking the adjacency matrix of matrice.txt.
//
// The k-th number of the file (from 0) is cell k of the column-major matrix:
// row k mod size, column k div size. After every conversion, failed or not,
// one byte is skipped, whatever it is: a stray character costs its cell (which
// keeps its 0) and shifts every later number by one cell. A conversion that
// meets the end of the file before any digit makes the matrix short, and a
// short matrix is unusable. Whatever follows the last needed number is never
// read.
//
// The file is read in fixed-size chunks, never whole. Most bytes of a usual
// file are single digits each followed by one separator; those are taken
// sixteen bytes at a time, and everything else goes through the general
// conversion one number at a time, which refills the chunk as it goes, so a
// number may straddle two chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "run_state.h"

namespace chemins {

enum class MatrixRead { Complete, Short };

constexpr std::size_t kMatrixChunkBytes = std::size_t{256} << 10;

// Fills cells[0 .. count) from the stream, which is read from where it stands.
// Cells that no number reaches are left as they were. When `nonzero` is given,
// notes there the index of every nonzero value stored, up to its limit.
MatrixRead readCells(std::FILE* file, std::int32_t* cells, std::uint64_t count,
                     std::size_t chunkBytes = kMatrixChunkBytes, NonzeroCells* nonzero = nullptr);

// Fills the matrix and, for a sparse one, the list of its nonzero cells.
MatrixRead readMatrix(RunState& state, std::FILE* matrixFile);

// Usable: zero diagonal, symmetric, no entry of 2 or more (negative entries
// are allowed). `cells` is size x size, column-major.
bool checkCells(const std::int32_t* cells, std::int32_t size);

bool checkMatrix(const RunState& state);

}  // namespace chemins
