// Reading matrice.txt over several threads when it is a regular file, and the
// choice between that and the one-thread reader of matrix_file.h.
//
// The file, from where it stands, is read in rounds of parts, one or more per
// thread, each part ending just after a line feed, each read on its own by
// the one-thread reader into a part of the matrix of its own (its columns
// counted from 0, its bits in slots of the whole's planes). The parts are
// then placed by the counts of numbers before them, a column split between
// parts joined from its pieces as the one-thread reader settles a column.
//
// Invariants (matrix_parts.cpp gives the reasons beside the code):
// - The matrix made is the one the one-thread reader makes from the same
//   bytes, with the same status and the same findings: a part read alone
//   takes the numbers the whole read takes there.
// - Whatever follows the matrix, at most a part's line or one read of it is
//   read.
// - When the parts cannot be placed (an irregular number among the cells, a
//   short file, more listed values than the Bits form keeps, a line feed too
//   far from where a part would end), the matrix is read again from the
//   start of the file by the one-thread reader; a part that cannot have its
//   memory ends the read as a shortage.
// - The position of the file is left where it was.
#pragma once

#include <cstdio>

#include "matrix_file.h"
#include "run_state.h"

namespace chemins {

// The most threads the reader runs: more gained nothing (README,
// "Performance").
constexpr unsigned kReaderThreadCap = 8;

// The parts of a round for each thread, each thread taking the next part
// left: the threads are held on cores of their own (cores.h), and one whose
// core another process keeps busy then takes fewer parts instead of holding
// the round up; with no core busy, 8 a thread cost nothing (README,
// "Performance").
constexpr unsigned kPartsPerThread = 8;

// The threads the reader may run: CHEMINS_THREADS when it is a number from 1
// on (1 is the one-thread reader; up to 64), else the cores this process may
// run on, at most kReaderThreadCap.
unsigned readerThreads();

// Fills the fresh `matrix` from the input: in parts over input.threads
// threads when the input is a regular file large enough, else (or when the
// parts cannot be placed) by the one-thread reader.
MatrixReading readMatrixInput(Matrix& matrix, const MatrixInput& input,
                              ReadMode mode = ReadMode::StopWhenUnusable);

// A pipe or a FIFO is read in reads of up to 1 MiB, its buffer grown to as
// much when the system allows it (the buffer is the pipe's, in the kernel,
// while it is open; the FIFO itself is not changed): its writer then fills it
// while the reader parses, and each read takes what has arrived, never
// waiting for more. Smaller reads were slower (README, "Performance").
constexpr std::size_t kPipeChunkBytes = std::size_t{1} << 20;

// The same from an open stream, read from where it stands: through its file
// descriptor when it has one, so that nothing is waited for in vain.
MatrixReading readMatrix(RunState& state, std::FILE* matrixFile, ReadMode mode = ReadMode::StopWhenUnusable);

}  // namespace chemins
