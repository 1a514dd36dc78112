#include "output.h"

#include <unistd.h>

#include <cerrno>

namespace chemins {

namespace {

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

// The console's own buffer is flushed too, so that a failure shows now and
// not when the stream is closed at exit, too late to be reported. The error
// flag is asked as well: on an unbuffered stream glibc's fwrite may count a
// failed write as done.
void handOn(Output& out, const char* text, std::size_t length) {
  if (out.failed) {
    return;
  }
  if (const int fd = descriptorOf(out); fd >= 0) {
    out.handed += length;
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

}  // namespace

void writeThrough(Output& out, const char* text, std::size_t length) {
  assert(out.used == 0);
  handOn(out, text, length);
}

void flushOutput(Output& out) {
  if (out.used != 0) {
    const std::size_t length = out.used;
    out.used = 0;
    handOn(out, out.buffer.get(), length);
  }
}

void makeRoom(Output& out, std::size_t length) {
  const auto past = static_cast<std::size_t>((out.handed + out.used) % kWriteBlock);
  if (descriptorOf(out) >= 0 && out.used > past) {
    handOn(out, out.buffer.get(), out.used - past);
    std::char_traits<char>::move(out.buffer.get(), out.buffer.get() + out.used - past, past);
    out.used = past;
    if (out.capacity - out.used >= length) {
      return;
    }
  }
  flushOutput(out);
}

}  // namespace chemins
