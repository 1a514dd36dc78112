// Arbitrary bytes as matrice.txt for a small size taken from the input, as
// they are or laid out another way (blanks doubled, blanks made tabs, line
// feeds made CR LF, every run of other bytes padded to a cell of three): the
// fast reader must agree with the literal rules cell for cell, across any
// read size, and so must the reader in parts, from a regular file; the
// numbers each SIMD path's readNumbers takes must be the literal ones; the
// verdict must be the literal one whether or not the reader stops early; and
// a usable matrix must search as the literal loops, with every SIMD path this
// processor has.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edge_report.h"
#include "matrix_check.h"
#include "matrix_parts.h"
#include "reference.h"

namespace {

chemins::MatrixReading readInto(chemins::Matrix& matrix, const std::string& bytes, std::int32_t points,
                                std::size_t chunk, chemins::ReadMode mode) {
  if (!chemins::createMatrix(matrix, points)) std::abort();
  chemins::MatrixInput input;
  input.memory = bytes;
  input.chunkBytes = chunk;
  return chemins::fillMatrix(matrix, input, mode);
}

// The same through a regular file read in parts by `threads` threads.
chemins::MatrixReading readInParts(chemins::Matrix& matrix, const std::string& bytes, std::int32_t points,
                                   std::size_t chunk, unsigned threads) {
  const int fd = memfd_create("matrice.txt", 0);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      lseek(fd, 0, SEEK_SET) != 0 || !chemins::createMatrix(matrix, points)) {
    std::abort();
  }
  chemins::MatrixInput input;
  input.fd = fd;
  input.chunkBytes = chunk;
  input.threads = threads;
  input.partBytes = 1;
  const chemins::MatrixReading read = chemins::readMatrixInput(matrix, input, chemins::ReadMode::Whole);
  close(fd);
  return read;
}

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string laidOut(const std::string& bytes, unsigned layout) {
  std::string text;
  std::size_t run = 0;
  for (const char c : bytes) {
    if (layout == 4 && isBlank(c) && run != 0) {
      text.append(run < 3 ? 3 - run : 0, ' ');
    }
    run = isBlank(c) ? 0 : run + 1;
    if (layout == 1 && c == ' ') {
      text += "  ";
    } else if (layout == 2 && c == ' ') {
      text += '\t';
    } else if (layout == 3 && c == '\n') {
      text += "\r\n";
    } else {
      text += c;
    }
  }
  return text;
}

void readNumbersWithEachKernel(const std::string& bytes, std::size_t most) {
  const chemins::test::NumberPrefix expected = chemins::test::literalNumberPrefix(bytes, most);
  for (const auto kernel : chemins::kSimdPaths) {
    if (!chemins::simdAvailable(kernel)) continue;
    std::vector<std::uint64_t> ones(most / 64 + 1), minusOnes(most / 64 + 1);
    const chemins::NumberRun run = chemins::simdKernels(kernel).readNumbers(bytes.data(), bytes.size(), most,
                                                                            ones.data(), minusOnes.data());
    if (run.numbers != expected.values.size() || run.bytes != expected.bytes) std::abort();
    for (std::size_t k = 0; k < run.numbers; ++k) {
      const auto one = static_cast<std::int32_t>((ones[k / 64] >> (k % 64)) & 1);
      const auto minusOne = static_cast<std::int32_t>((minusOnes[k / 64] >> (k % 64)) & 1);
      if ((one & minusOne) != 0 || one - minusOne != expected.values[k]) std::abort();
    }
  }
}

void searchWithEachKernel(const std::string& bytes, std::int32_t points,
                          const std::vector<std::int32_t>& cells) {
  const std::string expected = chemins::test::literalSearch(points, cells);
  for (const auto kernel : chemins::kSimdPaths) {
    if (!chemins::simdAvailable(kernel)) continue;
    chemins::RunState state;
    std::string captured;
    state.size = points;
    state.out.captured = &captured;
    state.kernel = kernel;
    if (!chemins::createStorage(state.storage, state.size)) std::abort();
    readInto(state.storage.matrix, bytes, points, chemins::kMatrixChunkBytes,
             chemins::ReadMode::StopWhenUnusable);
    chemins::printSearch(state, chemins::EdgeForm::Numbered);
    chemins::flushOutput(state.out);
    if (captured != expected) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto points = static_cast<std::int32_t>(1 + data[0] % 12);
  const std::size_t chunk = 1 + data[1] % 96;
  const std::string bytes =
      laidOut(std::string(reinterpret_cast<const char*>(data + 2), size - 2), data[0] / 12 % 5);
  readNumbersWithEachKernel(bytes, 1 + data[1] % 160);
  const auto count = static_cast<std::size_t>(points) * static_cast<std::size_t>(points);

  chemins::Matrix whole;
  const chemins::MatrixReading wholeRead = readInto(whole, bytes, points, chunk, chemins::ReadMode::Whole);
  const chemins::MatrixRead status = wholeRead.status;
  std::vector<std::int32_t> cells;
  for (std::int32_t column = 0; column < points; ++column) {
    for (std::int32_t row = 0; row < points; ++row) cells.push_back(chemins::cellValue(whole, row, column));
  }
  const chemins::test::ReadResult expected = chemins::test::literalRead(bytes, count);
  if ((status == chemins::MatrixRead::Short) != (expected.status == chemins::MatrixRead::Short)) std::abort();
  if (cells != expected.cells) std::abort();

  chemins::Matrix parts;
  const chemins::MatrixReading partsRead = readInParts(parts, bytes, points, chunk, 2 + data[1] % 5);
  if (partsRead.status != status || partsRead.found.strayCharacters != wholeRead.found.strayCharacters ||
      partsRead.found.saturatedNumbers != wholeRead.found.saturatedNumbers) {
    std::abort();
  }
  for (std::int32_t column = 0; column < points; ++column) {
    for (std::int32_t row = 0; row < points; ++row) {
      if (chemins::cellValue(parts, row, column) != cells[static_cast<std::size_t>(column * points + row)]) {
        std::abort();
      }
    }
  }

  chemins::Matrix early;
  const bool usable = readInto(early, bytes, points, chunk, chemins::ReadMode::StopWhenUnusable).status ==
                          chemins::MatrixRead::Complete &&
                      chemins::checkCells(early);
  const bool literalUsable =
      expected.status == chemins::MatrixRead::Complete && chemins::test::literalCheck(expected.cells, points);
  if (usable != literalUsable) std::abort();
  if (usable) searchWithEachKernel(bytes, points, cells);
  return 0;
}
