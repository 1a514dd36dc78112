// The one buffered writer through which all the program's text leaves: to the
// console, to a capture in memory (tests and fuzzers), or nowhere.
//
// Invariants:
// - Text is handed on when the buffer is full, before each console read and at
//   the end of the run, never per edge. A flush returns once every byte handed
//   on before it has been written.
// - Once a write has failed, the Output stays failed and drops everything
//   after; the run is then lost and ends at the next point where it looks
//   (each answer, each layer's end). A full buffer written by the writer
//   thread is known failed when a later one is handed to it (at most
//   kWriterBlocks + 1 later), or at a flush.
// - No text ever costs an allocation: the one buffer is had when the Output is
//   made (or not at all, which the driver reports), and a text longer than the
//   buffer goes straight through. The writer thread and its buffers are had
//   once, at the first full buffer bound for a file or a pipe; without them
//   the text is written by the program's thread, the same bytes.
// - The writer thread writes the blocks in the order they were handed to it,
//   one after the other, each whole before the next; a flush and a text that
//   goes straight through wait until it has written every one.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace chemins {

// A file takes its text in blocks of kWriteBlock bytes that end on a multiple
// of kWriteBlock of its length: the page cache holds such a block as one large
// folio, and writes of whole pages that straddle those boundaries (blocks of
// 60 KiB, or 64 KiB after a prompt of a few bytes) take a third longer. The
// buffer holds a block and a page more, so that the block boundary is always
// within it when it is full and what follows the boundary is short to move.
//
// Blocks of 512 KiB and a queue of 8 of them for the writer thread: with two
// buffers the formatting thread waited for each block's write to end and the
// writer for each next block, two wake-ups a block, and the writer stood idle
// a fifth of the time; with a queue it goes from block to block and the
// formatting thread is woken once for half a queue. A block and the one being
// filled stay within the 1 MiB second-level cache of the cores this was
// measured on (1 MiB ones were no faster than 512 KiB ones with a queue,
// 256 KiB and less slower). Blocks of 2 MiB made the whole output two to
// five times slower, at times ten: the page cache then takes folios of
// 2 MiB, which that kernel zeroes as it allocates them (init_on_alloc), a
// zeroing larger than the cache that the copy then meets again, and seems
// to take them from large free blocks it had handed back to the hypervisor, backed
// anew at that first touch (half a second of system time in one run).
constexpr std::size_t kWriteBlock = std::size_t{1} << 19;
constexpr std::size_t kOutputBytes = kWriteBlock + 4096;

// The most full buffers that wait for the writer thread, the one it writes
// included; the Writer holds as many, each of kOutputBytes.
constexpr std::size_t kWriterBlocks = 8;

// Bytes from the system's allocator, checked by the caller. Not operator new:
// libstdc++'s nothrow new throws within, and when memory is so short that the
// exception itself cannot be had, that ends the program.
struct SystemFree {
  void operator()(char* bytes) const { std::free(bytes); }
};
using SystemBytes = std::unique_ptr<char[], SystemFree>;

inline SystemBytes systemBytes(std::size_t length) {
  return SystemBytes(static_cast<char*>(std::malloc(length)));
}

// Writes the full buffers of an Output bound for a file or a pipe on a thread
// of its own, while the next buffer is filled (output.cpp).
struct Writer;
struct WriterStop {
  void operator()(Writer* writer) const;
};

// With `file` null, flushed text is appended to `captured` instead; with both
// null it is dropped. `capacity` is 0 when the buffer could not be had.
// `failed` is set by the first write that did not go through whole: a short
// write, an fflush error, the stream's error flag, or a capture that found no
// memory.
//
// A stream with a file descriptor is written straight through it, in one call
// per flush instead of the stream's own pieces of 4 KiB; when the buffer is
// full, it is written up to the last block boundary within it, counted from
// the first byte this Output handed to the descriptor, and the rest stays for
// the next flush. The file's blocks are aligned when that byte began the
// file, as for an output redirected to a new file; an Output given another
// file must be made anew, else its blocks are only as aligned as they happen
// to be (the text is the same either way).
//
// When the process may run on two cores or more, a full buffer bound for a
// regular file or a pipe joins the Writer's queue and the program goes on in
// a free buffer of the Writer's: formatting and writing then overlap. A terminal or
// /dev/null, whose writes cost little or must not lag, is written in place.
struct Output {
  std::FILE* file = nullptr;
  std::string* captured = nullptr;
  SystemBytes buffer = systemBytes(kOutputBytes);
  std::size_t capacity = buffer ? kOutputBytes : 0;
  std::size_t used = 0;
  std::uint64_t handed = 0;  // bytes offered to the descriptor, modulo 2^64
  bool failed = false;
  bool writerAsked = false;  // whether a Writer was looked for; there is at most one
  std::unique_ptr<Writer, WriterStop> writer;
};

// Hands the buffered text to the console, whose stream is flushed too, or to
// the capture; a failure marks the Output failed.
void flushOutput(Output& out);

// Hands `text` on at once, bypassing the buffer, which must be empty.
void writeThrough(Output& out, const char* text, std::size_t length);

// Room for `length` more bytes in the buffer: the text before its last block
// boundary written when it goes to a file descriptor and that is enough, else
// all of it flushed.
void makeRoom(Output& out, std::size_t length);

// Room for at least `length` more bytes at out.buffer.get() + out.used, where
// the caller formats in place and then adds what it wrote to out.used.
// `length` is at most out.capacity, which is kOutputBytes for every Output
// that text is formatted into.
inline char* reserveBytes(Output& out, std::size_t length) {
  assert(length <= out.capacity);
  if (out.capacity - out.used < length) {
    makeRoom(out, length);
  }
  return out.buffer.get() + out.used;
}

inline void writeBytes(Output& out, const char* text, std::size_t length) {
  if (out.capacity - out.used < length) {
    makeRoom(out, length);
    if (out.capacity < length) {
      writeThrough(out, text, length);
      return;
    }
  }
  std::char_traits<char>::copy(out.buffer.get() + out.used, text, length);
  out.used += length;
}

inline void writeText(Output& out, std::string_view text) { writeBytes(out, text.data(), text.size()); }

}  // namespace chemins
