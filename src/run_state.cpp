#include "run_state.h"

#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace chemins {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

#if defined(__linux__)

// An anonymous mapping is zeroed by the kernel page by page on first touch, so
// untouched cells cost neither time nor resident memory.
CellBlock allocateZeroedCells(std::uint64_t count) {
  if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(std::int32_t)) {
    return CellBlock(nullptr, CellRelease{0});
  }
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(std::int32_t);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    return CellBlock(nullptr, CellRelease{0});
  }
#if !defined(CHEMINS_NO_HUGE_PAGES)
  // Touching 400 MB of fresh memory costs more than parsing it: with 2 MiB
  // pages the kernel takes 512 times fewer faults.
  if (bytes >= kHugePage) {
    madvise(block, bytes, MADV_HUGEPAGE);
  }
#endif
  return CellBlock(static_cast<std::int32_t*>(block), CellRelease{bytes});
}

void CellRelease::operator()(std::int32_t* cells) const { munmap(cells, bytes); }

#else

CellBlock allocateZeroedCells(std::uint64_t count) {
  if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(std::int32_t)) {
    return CellBlock(nullptr, CellRelease{0});
  }
  void* block = std::calloc(static_cast<std::size_t>(count), sizeof(std::int32_t));
  return CellBlock(static_cast<std::int32_t*>(block), CellRelease{0});
}

void CellRelease::operator()(std::int32_t* cells) const { std::free(cells); }

#endif

// The matrix is asked for first: it is the one request that may be refused,
// and the four vectors are tiny beside it.
bool createStorage(RunState& state) {
  const auto points = static_cast<std::uint64_t>(state.size);
  WorkingStorage& storage = state.storage;
  storage.matrix = allocateZeroedCells(points * points);
  if (!storage.matrix) {
    return false;
  }
  try {
    const auto length = static_cast<std::size_t>(points);
    storage.evenCounts.assign(length, 0);
    storage.oddCounts.assign(length, 0);
    storage.evenMarks.assign(length, 0);
    storage.oddMarks.assign(length, 0);
  } catch (const std::bad_alloc&) {
    storage.matrix.reset();
    return false;
  }
  return true;
}

// The console's own buffer is flushed too, so that a failure shows now and
// not when the stream is closed at exit, too late to be reported. The error
// flag is asked as well: on an unbuffered stream glibc's fwrite may count a
// failed write as done.
void writeThrough(Output& out, const char* text, std::size_t length) {
  if (out.failed) {
    return;
  }
  if (out.file != nullptr) {
    const std::size_t written = std::fwrite(text, 1, length, out.file);
    out.failed = written != length || std::fflush(out.file) != 0 || std::ferror(out.file) != 0;
  } else if (out.captured != nullptr) {
    try {
      out.captured->append(text, length);
    } catch (const std::bad_alloc&) {
      out.failed = true;
    }
  }
}

void flushOutput(Output& out) {
  if (out.used != 0) {
    const std::size_t length = out.used;
    out.used = 0;
    writeThrough(out, out.buffer.get(), length);
  }
}

}  // namespace chemins
