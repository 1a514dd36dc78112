#include "working_storage.h"

#include <cassert>
#include <new>

namespace chemins {

// The matrix is asked for first: it is the one request likely to be refused,
// and the vectors are small beside it.
bool createStorage(WorkingStorage& storage, std::int32_t size) {
  assert(size >= 1);
  if (!createMatrix(storage.matrix, size)) {
    storage.matrix = Matrix{};
    return false;
  }
  try {
    const std::size_t words = storage.matrix.wordsPerColumn;
    const std::size_t length = words * 64;
    storage.evenCounts.assign(length + kCountsSlack, 0);
    storage.oddCounts.assign(length + kCountsSlack, 0);
    storage.evenMarkWords.assign(words, 0);
    storage.oddMarkWords.assign(words, 0);
    storage.evenMarked.reserve(length);
    storage.oddMarked.reserve(length);
    storage.queue.reserve(length);
    storage.seenWords.assign(words, 0);
    storage.spanWordsBefore.assign(static_cast<std::size_t>(size) + 1, 0);
    storage.blockReach.assign(words, RowRange{0, 0});
    storage.columnLinks.assign(static_cast<std::size_t>(size), ColumnLinks{nullptr, 0});
  } catch (const std::bad_alloc&) {
    storage.matrix = Matrix{};
    return false;
  }
  return true;
}

}  // namespace chemins
