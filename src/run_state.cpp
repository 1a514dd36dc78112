#include "run_state.h"

#include <new>

namespace chemins {

// The matrix is asked for first: it is the one request likely to be refused,
// and the vectors are small beside it.
bool createStorage(RunState& state) {
  WorkingStorage& storage = state.storage;
  if (!createMatrix(storage.matrix, state.size)) {
    storage.matrix = Matrix{};
    return false;
  }
  try {
    const std::size_t words = storage.matrix.wordsPerColumn;
    const std::size_t length = words * 64;
    storage.evenCounts.assign(length, 0);
    storage.oddCounts.assign(length, 0);
    storage.evenMarks.assign(length, 0);
    storage.oddMarks.assign(length, 0);
    storage.evenMarkWords.assign(words, 0);
    storage.oddMarkWords.assign(words, 0);
    storage.evenMarked.reserve(length);
    storage.oddMarked.reserve(length);
    storage.queue.reserve(length);
    storage.seenWords.assign(words, 0);
  } catch (const std::bad_alloc&) {
    storage.matrix = Matrix{};
    return false;
  }
  storage.nameBuffer[0] = '\0';
  return true;
}

void flushOutput(Output& out) {
  if (out.used == 0) {
    return;
  }
  if (out.file != nullptr) {
    std::fwrite(out.buffer.data(), 1, out.used, out.file);
    std::fflush(out.file);
  } else if (out.captured != nullptr) {
    out.captured->append(out.buffer.data(), out.used);
  }
  out.used = 0;
}

}  // namespace chemins
