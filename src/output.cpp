#include "output.h"

namespace chemins {

// The console's own buffer is flushed too, so that a failure shows now and
// not when the stream is closed at exit, too late to be reported. The error
// flag is asked as well: on an unbuffered stream glibc's fwrite may count a
// failed write as done.
void writeThrough(Output& out, const char* text, std::size_t length) {
  assert(out.used == 0);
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
