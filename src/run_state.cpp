#include "run_state.h"

#include <unistd.h>

#include <cerrno>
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
    storage.evenCounts.assign(length + kCountsSlack, 0);
    storage.oddCounts.assign(length + kCountsSlack, 0);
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
  return true;
}

namespace {

constexpr std::size_t kPageBytes = 4096;

// Every byte, or false.
bool writeAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd, text, length);
    if (put <= 0) {
      if (put < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
    text += put;
    length -= static_cast<std::size_t>(put);
  }
  return true;
}

int descriptorOf(const Output& out) { return out.file != nullptr ? ::fileno(out.file) : -1; }

}  // namespace

// The console's own buffer is flushed too, so that a failure shows now and
// not when the stream is closed at exit, too late to be reported. The error
// flag is asked as well: on an unbuffered stream glibc's fwrite may count a
// failed write as done.
void writeThrough(Output& out, const char* text, std::size_t length) {
  if (out.failed) {
    return;
  }
  if (const int fd = descriptorOf(out); fd >= 0) {
    out.failed = std::fflush(out.file) != 0 || !writeAll(fd, text, length);
  } else if (out.file != nullptr) {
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

void makeRoom(Output& out, std::size_t length) {
  const std::size_t whole = out.used / kPageBytes * kPageBytes;
  if (descriptorOf(out) >= 0 && whole != 0) {
    writeThrough(out, out.buffer.get(), whole);
    std::char_traits<char>::move(out.buffer.get(), out.buffer.get() + whole, out.used - whole);
    out.used -= whole;
    if (out.capacity - out.used >= length) {
      return;
    }
  }
  flushOutput(out);
}

}  // namespace chemins
