// Reading matrice.txt over several threads when it is a regular file, and the
// choice between that and the one-thread reader of matrix_file.h.
//
// The file, from where it stands, is read in rounds of parts, one part per
// thread, each part ending just after a line feed. A round covers the least
// the numbers still needed can take: every number but the last takes at
// least a digit and the byte after it, so those bytes all come before the
// last needed number, and only the last part of a round, which runs on to
// the next line feed, may reach past it. What a matrix whose numbers take
// more (CR LF, wider separators, negative entries) leaves after a round is
// read by the next one, and a rest too small to share (or that the slots
// left might not hold) is read on the calling thread by one part given just
// the columns left, which stops at the last cell. So whatever follows the
// matrix, at most a part's line or one read of it is read. Each part of a
// round is read on its own by the one-thread reader into a part of the matrix
// (bit_matrix.h: createPart) that counts its columns from 0, from a first
// row guessed from its offset: the row it starts on if every number takes two
// bytes, when the file is as long as that makes it, else the first row. Its
// numbers are counted, and the sum of the counts before a part is its first
// cell. A part whose first cell is not on the row guessed (CR LF or wider
// numbers, with a column of the file over several lines or lines of more or
// fewer than `size` numbers) is read again from that cell's row, in the
// slots it had, all such parts at once: the same bytes give the same numbers
// wherever they go, so it takes the numbers it took the first time, up to the
// last cell. The rest is read from its first cell at once. A column one part
// read whole is then placed as it is, and a column split between consecutive
// parts is joined from their pieces (bit_matrix.h: joinPieces), settled as
// the one-thread reader settles a column, so that the matrix is the one that
// reader makes.
//
// Why a part read alone gives the numbers the whole read gives there: a line
// feed is never inside a number (digits and a sign only), so the whole read
// meets it either as the byte skipped after a conversion, and the next
// conversion starts right after it, or while a conversion skips its leading
// white space, which takes any number of blanks the same way. Either way, just
// after a line feed the whole read is at the start of a number's leading white
// space, with nothing of what came before carried over, which is where a part
// read alone starts. At the end of a part the whole read is at that same
// place, so the part's last conversion ends within it and the part's reader,
// finding the end of its bytes in that white space, has counted exactly the
// conversions the whole read makes there.
//
// The parts are placed only when the matrix is whole and nothing in the parts
// asks for what only the one-thread reader does the same way: a stray
// character or a number beyond 32 bits (their counts, which stop at the last
// cell), more listed values than the Bits form keeps, a part with more
// columns than its bytes can hold in the usual layout, a line feed farther
// from where a part would end than a few lines of the usual layout.
// Otherwise the matrix is read again from the start of the file by the
// one-thread reader, and the result is the same as if it had been read that
// way alone. A part that cannot have its memory ends the read as a shortage.
//
// The position of the file is left where it was.
#pragma once

#include <cstdio>

#include "matrix_file.h"
#include "run_state.h"

namespace chemins {

// The most threads the reader runs: beyond that, measured on a machine of 16
// cores, a run gained nothing more.
constexpr unsigned kReaderThreadCap = 8;

// The parts of a round for each thread, each thread taking the next part
// left: the threads are held on cores of their own (cores.h), and one whose
// core another process keeps busy then takes fewer parts instead of holding
// the round up. Measured on sparse-10000 with one of the cores kept busy: on
// 4 cores 18.9 ms with a part a thread, 15.9 with 4, 14.6 with 8 (13.2 for
// threads left where the system puts them); on 2 cores 26.3, 18.2 and 15.6
// (19.1); with no core busy, 8 a thread cost nothing.
constexpr unsigned kPartsPerThread = 8;

// The threads the reader may run: CHEMINS_THREADS when it is a number from 1
// on (1 is the one-thread reader; up to 64), else the cores this process may
// run on, at most kReaderThreadCap.
unsigned readerThreads();

// Fills the fresh `matrix` from the input: in parts over input.threads
// threads when the input is a regular file large enough, else (or when the
// parts cannot be placed) by the one-thread reader.
MatrixRead readMatrixInput(Matrix& matrix, const MatrixInput& input,
                           ReadMode mode = ReadMode::StopWhenUnusable);

// A pipe or a FIFO is read in reads of up to 1 MiB, its buffer grown to as
// much when the system allows it (the buffer is the pipe's, in the kernel,
// while it is open; the FIFO itself is not changed): its writer then fills it
// while the reader parses, and each read takes what has arrived, never
// waiting for more. Measured on a stream of 5 GB from a pipe of 1 MiB, reads
// of 64 KiB took 1.15 times what cat takes, and reads of 1 MiB as long as cat.
constexpr std::size_t kPipeChunkBytes = std::size_t{1} << 20;

// The same from an open stream, read from where it stands: through its file
// descriptor when it has one, so that nothing is waited for in vain.
MatrixRead readMatrix(RunState& state, std::FILE* matrixFile, ReadMode mode = ReadMode::StopWhenUnusable);

}  // namespace chemins
