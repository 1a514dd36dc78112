// Reading the adjacency matrix of matrice.txt (matrix_check.h checks it).
//
// The k-th number of the file (from 0) is cell k of the column-major matrix:
// row k mod size, column k div size. After every conversion, failed or not,
// one byte is skipped, whatever it is: a stray character costs its cell (which
// stays 0) and shifts every later number by one cell. A conversion that meets
// the end of the file before any digit makes the matrix short, and a short
// matrix is unusable.
//
// The reader takes the bytes as they arrive and asks for more only when it
// needs a byte it does not have: once the last needed number and the byte
// after it are in, it reads nothing more, so a matrix arriving through a pipe
// is taken as soon as it is whole. Unless asked to read the whole matrix, it
// stops at the first cell that makes the matrix unusable whatever the rest
// holds (an entry of 2 or more, a nonzero diagonal entry): the verdict is the
// same.
//
// Most bytes of a usual file are single digits, 0 or 1, each followed by one
// separator; those are taken up to 32 numbers at a time straight into bits.
// Numbers 0, 1 and -1 in any other layout (runs of blanks or tabs, CR LF,
// aligned columns, a sign or leading zeros) are found from masks of each 64
// bytes' digits, signs and white space, classified once (simd.h:
// readNumbers). Everything else goes through the general conversion one
// number at a time, which asks for more bytes as it goes, so a number may
// straddle two reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "bit_matrix.h"
#include "platform/platform.h"
#include "run_state.h"

namespace chemins {

// Failed: a read error, wherever it fell, even inside the last number or on
// the byte after it, which would otherwise pass for the end of the file and
// cut that number short. errno then still says which error it was.
enum class MatrixRead { Complete, Short, Unusable, NoMemory, Failed };

enum class ReadMode { StopWhenUnusable, Whole };

// What the reader met besides the cells: the numbers it took (from a part's
// first row, for a part), the characters where a number should begin and the
// numbers beyond 32 bits (which the format allows but a person rarely
// means), the number of the first of those from 0, whether a cell settled the
// matrix as unusable (an entry of 2 or more, a nonzero diagonal entry), and
// how many parts read by several threads were placed (0 when one thread read
// it all).
struct ReadFindings {
  std::uint64_t cellsRead = 0;
  std::uint64_t strayCharacters = 0;
  std::uint64_t saturatedNumbers = 0;
  std::uint64_t firstIrregular = UINT64_MAX;
  bool settledUnusable = false;
  std::uint32_t partsPlaced = 0;
};

struct MatrixReading {
  MatrixRead status = MatrixRead::NoMemory;
  ReadFindings found;
};

// Reads of 64 KiB keep the bytes in the processor's cache between the copy
// that the read makes and the parse that follows it; larger reads measured
// slower, and mapping the file no faster.
constexpr std::size_t kMatrixChunkBytes = std::size_t{64} << 10;

// One read from a descriptor, as platform::readSome does it; a stand-in lets the tests
// make a read fail where they want.
using DescriptorRead = platform::ByteCount (*)(int fd, void* bytes, std::size_t length, void* context);

platform::ByteCount readDescriptor(int fd, void* bytes, std::size_t length, void* context);

// One read at an offset, as platform::readAt does it, for the parts of a regular file;
// a stand-in lets the tests count what is read.
using DescriptorReadAt = platform::ByteCount (*)(int fd, void* bytes, std::size_t length,
                                                 std::uint64_t offset, void* context);

platform::ByteCount readDescriptorAt(int fd, void* bytes, std::size_t length, std::uint64_t offset,
                                     void* context);

// Where the bytes come from: a file descriptor when `fd` is not negative,
// else `stream`, else `memory`, handed over at most `chunkBytes` at a time
// (tests use small chunks to put numbers across reads).
// A regular file is read over `threads` threads when it holds at least
// `partBytes` for each (see matrix_parts.h); `offset` >= 0 reads only the
// `length` bytes of `fd` from there, leaving its position as it is.
struct MatrixInput {
  int fd = -1;
  DescriptorRead read = readDescriptor;
  DescriptorReadAt readAt = readDescriptorAt;
  void* readContext = nullptr;
  std::FILE* stream = nullptr;
  std::string_view memory;
  std::size_t chunkBytes = kMatrixChunkBytes;
  unsigned threads = 1;
  std::uint64_t partBytes = std::uint64_t{4} << 20;
  std::int64_t offset = -1;
  std::uint64_t length = 0;
  // chunkBytes of room the caller lends for the reads, or null for a buffer
  // of the reader's own: a thread that reads part after part then reads each
  // into the same pages, rather than into pages its other allocations may
  // have pushed the next buffer onto, fresh, faulted in again every part.
  char* buffer = nullptr;
};

// Fills the fresh `matrix` (from createMatrix) from the input, one thread.
MatrixReading fillMatrix(Matrix& matrix, const MatrixInput& input,
                         ReadMode mode = ReadMode::StopWhenUnusable);

struct MatrixBuilder;

// The same through a builder (matrix_builder.h), whole or a part: as many
// cells as its matrix has columns, from its first row on, then endBuild; the
// findings are the builder's.
MatrixRead fillFrom(MatrixBuilder& builder, const MatrixInput& input, ReadMode mode);

}  // namespace chemins
