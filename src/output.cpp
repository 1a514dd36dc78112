#include "output.h"

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "cores.h"
#include "platform/platform.h"

namespace chemins {

namespace {

// Every byte, or false.
bool writeAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const platform::ByteCount put = platform::writeSome(fd, text, length);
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

}  // namespace

// `length` is nonzero while the thread writes the first `length` bytes of
// `spare` to `fd`; only the thread touches `spare` then.
struct Writer {
  std::mutex lock;
  std::condition_variable change;
  SystemBytes spare;
  int fd = -1;
  std::size_t length = 0;
  bool failed = false;
  bool stop = false;
  std::thread thread;
};

namespace {

void writeBlocks(Writer& writer) {
  std::unique_lock<std::mutex> hold(writer.lock);
  for (;;) {
    writer.change.wait(hold, [&] { return writer.length != 0 || writer.stop; });
    if (writer.length == 0) {
      return;
    }
    const std::size_t length = writer.length;
    hold.unlock();
    // The buffer's lines stay in the caches: dropping them (so that the
    // program's thread, which refills this buffer next, would not ask this
    // core for them) made whole runs with a large output a fifth slower,
    // with every core and on several pairs of two.
    const bool written = writeAll(writer.fd, writer.spare.get(), length);
    hold.lock();
    writer.failed = writer.failed || !written;
    writer.length = 0;
    writer.change.notify_all();
  }
}

// Once the Writer's block is written; its failure becomes the Output's.
void awaitWriter(Output& out) {
  Writer& writer = *out.writer;
  std::unique_lock<std::mutex> hold(writer.lock);
  writer.change.wait(hold, [&] { return writer.length == 0; });
  out.failed = out.failed || writer.failed;
}

int descriptorOf(const Output& out) { return out.file != nullptr ? platform::descriptorOf(out.file) : -1; }

// Through a descriptor: once the writer thread is idle (a failure it met
// stays), the stream's own buffer is flushed, then the text is written
// straight. A stream without a descriptor takes the text by fwrite and is
// flushed too, so that a failure shows now and not when the stream is closed
// at exit, too late to be reported; its error flag is asked as well, since on
// an unbuffered stream glibc's fwrite may count a failed write as done.
void handOn(Output& out, const char* text, std::size_t length) {
  if (out.failed) {
    return;
  }
  if (const int fd = descriptorOf(out); fd >= 0) {
    if (out.writer) {
      awaitWriter(out);
      if (out.failed) {
        return;
      }
    }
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

bool worthAWriter(int fd) {
  platform::FileFacts facts;
  return platform::fileFacts(fd, facts) &&
         (facts.kind == platform::FileKind::Regular || facts.kind == platform::FileKind::Pipe) &&
         usableThreads(2) >= 2;
}

// Not operator new, for the reason systemBytes gives; a thread that cannot be
// started leaves the Output writing in place.
Writer* startWriter() {
  SystemBytes spare = systemBytes(kOutputBytes);
  void* const room = std::malloc(sizeof(Writer));
  if (!spare || room == nullptr) {
    std::free(room);
    return nullptr;
  }
  Writer* const writer = new (room) Writer;
  writer->spare = std::move(spare);
  try {
    writer->thread = std::thread(writeBlocks, std::ref(*writer));
  } catch (const std::exception&) {
    WriterStop{}(writer);
    return nullptr;
  }
  return writer;
}

// The first `length` bytes of the buffer go to the Writer with the buffer
// itself; the rest begins the Writer's former buffer, which is the Output's
// from now on.
void handToWriter(Output& out, int fd, std::size_t length) {
  awaitWriter(out);
  out.failed = out.failed || std::fflush(out.file) != 0;
  Writer& writer = *out.writer;
  std::char_traits<char>::copy(writer.spare.get(), out.buffer.get() + length, out.used - length);
  std::swap(writer.spare, out.buffer);
  out.used -= length;
  out.handed += length;
  if (out.failed) {
    return;
  }
  const std::lock_guard<std::mutex> hold(writer.lock);
  writer.fd = fd;
  writer.length = length;
  writer.change.notify_all();
}

// The text before the buffer's last block boundary, `length` bytes, handed
// on: to the Writer when there is one, else written in place.
void handOnBlocks(Output& out, int fd, std::size_t length) {
  if (!out.writerAsked) {
    out.writerAsked = true;
    out.writer.reset(worthAWriter(fd) ? startWriter() : nullptr);
  }
  if (out.writer) {
    handToWriter(out, fd, length);
    return;
  }
  handOn(out, out.buffer.get(), length);
  std::char_traits<char>::move(out.buffer.get(), out.buffer.get() + length, out.used - length);
  out.used -= length;
}

}  // namespace

void WriterStop::operator()(Writer* writer) const {
  if (writer->thread.joinable()) {
    {
      const std::lock_guard<std::mutex> hold(writer->lock);
      writer->stop = true;
      writer->change.notify_all();
    }
    writer->thread.join();
  }
  writer->~Writer();
  std::free(writer);
}

void writeThrough(Output& out, const char* text, std::size_t length) {
  assert(out.used == 0);
  handOn(out, text, length);
}

void flushOutput(Output& out) {
  if (out.writer) {
    awaitWriter(out);
  }
  if (out.used != 0) {
    const std::size_t length = out.used;
    out.used = 0;
    handOn(out, out.buffer.get(), length);
  }
}

void makeRoom(Output& out, std::size_t length) {
  const auto past = static_cast<std::size_t>((out.handed + out.used) % kWriteBlock);
  if (const int fd = descriptorOf(out); fd >= 0 && out.used > past) {
    handOnBlocks(out, fd, out.used - past);
    if (out.capacity - out.used >= length) {
      return;
    }
  }
  flushOutput(out);
}

}  // namespace chemins
