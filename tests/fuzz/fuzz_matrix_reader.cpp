// Arbitrary bytes as matrice.txt for a small size taken from the input: the
// fast reader must agree with the literal rules cell for cell, across any
// chunk size, and a usable result must check and search as the literal loops,
// walked through the reader's list of nonzero cells or through whole columns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "layered_search.h"
#include "matrix_file.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto points = static_cast<std::int32_t>(1 + data[0] % 12);
  const std::size_t chunk = 1 + data[1] % 96;
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto count = static_cast<std::size_t>(points) * static_cast<std::size_t>(points);

  std::vector<std::int32_t> cells(count, 0);
  chemins::NonzeroCells nonzero{chemins::NonzeroCells::Listing::Listed, data[0] % 2 == 0 ? count : 0, {}};
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
  const chemins::MatrixRead status = chemins::readCells(file, cells.data(), count, chunk, &nonzero);
  std::fclose(file);
  const chemins::test::ReadResult expected = chemins::test::literalRead(bytes, count);
  if (status != expected.status || cells != expected.cells) std::abort();
  if (status != chemins::MatrixRead::Complete) return 0;
  const bool usable = chemins::checkCells(cells.data(), points);
  if (usable != chemins::test::literalCheck(cells, points)) std::abort();
  if (!usable) return 0;

  chemins::RunState state;
  std::string captured;
  state.size = points;
  state.out.captured = &captured;
  if (!chemins::createStorage(state)) std::abort();
  std::copy(cells.begin(), cells.end(), state.storage.matrix.get());
  state.storage.nonzero = nonzero;
  chemins::searchLayers(state);
  chemins::flushOutput(state.out);
  if (captured != chemins::test::literalSearch(points, cells)) std::abort();
  return 0;
}
