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

// The queue between the program's thread and the writer thread: the slots
// from `first` on, `queued` of them, hold the blocks still to be written, the
// oldest first, each `lengths[slot]` bytes; every other slot holds a free
// buffer. While the queue is not empty the thread writes the block of slot
// `first` and touches no other; the program's thread fills its own buffer
// and touches only the free slots. `awaited` is the most blocks the program's
// thread waits to see queued, kNobodyWaits when it does not wait: the thread
// wakes it only once the queue is that short, and `idle` says the thread
// itself sleeps until a block comes, so that neither side is woken for
// nothing.
constexpr std::size_t kNobodyWaits = kWriterBlocks + 1;

// What nextBlock returns when the thread is to stop: no slot.
constexpr std::size_t kNoSlot = kWriterBlocks;

struct Writer {
  std::mutex lock;
  std::condition_variable queuedBlock;
  std::condition_variable writtenBlock;
  SystemBytes slots[kWriterBlocks];
  std::size_t lengths[kWriterBlocks] = {};
  std::size_t first = 0;
  std::size_t queued = 0;
  std::size_t awaited = kNobodyWaits;
  int fd = -1;
  bool idle = false;
  bool failed = false;
  bool stop = false;
  std::thread thread;
};

namespace {

// The oldest block's slot, once there is one; kNoSlot when the writer is to
// stop. `hold` holds the lock.
std::size_t nextBlock(Writer& writer, std::unique_lock<std::mutex>& hold) {
  writer.idle = writer.queued == 0 && !writer.stop;
  writer.queuedBlock.wait(hold, [&] { return writer.queued != 0 || writer.stop; });
  writer.idle = false;
  return writer.queued != 0 ? writer.first : kNoSlot;
}

// The buffers' lines stay in the caches: dropping them (so that the program's
// thread, which refills a buffer later, would not ask this core for them)
// made whole runs with a large output a fifth slower, with every core and on
// several pairs of two. After a failed write the blocks still queued are
// dropped unwritten.
void writeBlocks(Writer& writer) {
  std::unique_lock<std::mutex> hold(writer.lock);
  for (std::size_t slot = nextBlock(writer, hold); slot != kNoSlot; slot = nextBlock(writer, hold)) {
    const bool skip = writer.failed;
    const int fd = writer.fd;
    const char* const text = writer.slots[slot].get();
    const std::size_t length = writer.lengths[slot];
    hold.unlock();
    const bool written = skip || writeAll(fd, text, length);
    hold.lock();
    writer.failed = writer.failed || !written;
    writer.first = (slot + 1) % kWriterBlocks;
    writer.queued -= 1;
    if (writer.awaited != kNobodyWaits && writer.queued <= writer.awaited) {
      hold.unlock();
      writer.writtenBlock.notify_one();
      hold.lock();
    }
  }
}

// Once at most `most` blocks wait to be written; the failure of any written
// so far becomes the Output's. `hold` holds the Writer's lock.
void awaitQueue(Output& out, std::unique_lock<std::mutex>& hold, std::size_t most) {
  Writer& writer = *out.writer;
  if (writer.queued > most) {
    writer.awaited = most;
    writer.writtenBlock.wait(hold, [&] { return writer.queued <= most; });
    writer.awaited = kNobodyWaits;
  }
  out.failed = out.failed || writer.failed;
}

// Once every block handed to the Writer is written.
void awaitWriter(Output& out) {
  std::unique_lock<std::mutex> hold(out.writer->lock);
  awaitQueue(out, hold, 0);
}

int descriptorOf(const Output& out) { return out.file != nullptr ? platform::descriptorOf(out.file) : -1; }

// Through a descriptor: once the writer thread has written every block
// queued (a failure it met stays), the stream's own buffer is flushed, then
// the text is written straight. A stream without a descriptor takes the text by fwrite and is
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
  void* const room = std::malloc(sizeof(Writer));
  if (room == nullptr) {
    return nullptr;
  }
  Writer* const writer = new (room) Writer;
  for (SystemBytes& slot : writer->slots) {
    slot = systemBytes(kOutputBytes);
    if (!slot) {
      WriterStop{}(writer);
      return nullptr;
    }
  }
  try {
    writer->thread = std::thread(writeBlocks, std::ref(*writer));
  } catch (const std::exception&) {
    WriterStop{}(writer);
    return nullptr;
  }
  return writer;
}

// The first `length` bytes of the buffer join the Writer's queue with the
// buffer itself; the rest begins a free buffer of the Writer's, which is the
// Output's from now on. When the queue is full, the program's thread waits
// until half of it is written, so that the writer thread, which has blocks
// left to write all the while, wakes it once for several blocks.
void handToWriter(Output& out, int fd, std::size_t length) {
  Writer& writer = *out.writer;
  std::unique_lock<std::mutex> hold(writer.lock);
  if (writer.queued == kWriterBlocks) {
    awaitQueue(out, hold, kWriterBlocks / 2);
  }
  out.failed = out.failed || writer.failed || std::fflush(out.file) != 0;
  const std::size_t slot = (writer.first + writer.queued) % kWriterBlocks;
  std::char_traits<char>::copy(writer.slots[slot].get(), out.buffer.get() + length, out.used - length);
  std::swap(writer.slots[slot], out.buffer);
  out.used -= length;
  out.handed += length;
  if (out.failed) {
    return;
  }
  writer.fd = fd;
  writer.lengths[slot] = length;
  writer.queued += 1;
  if (writer.idle) {
    hold.unlock();
    writer.queuedBlock.notify_one();
  }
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
      writer->queuedBlock.notify_one();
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
