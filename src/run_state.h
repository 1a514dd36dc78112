// The state of one run, shared by every module: the three answers, the open
// names file, the working storage and the one buffered writer on the console.
//
// Invariants:
// - Point indices are 0-based (0 .. size-1); the user sees index + 1.
// - Column i of `matrix` holds the links from source i, row j the links into
//   destination j (see bit_matrix.h). A matrix that passed the check is
//   symmetric, so column j also lists, by row, the sources that link into j.
//   A cell that no number filled is 0.
// - Counts wrap modulo 2^32; every sum and product is done in uint32_t and only
//   compared as int32_t.
// - All text leaves through `Output`, which is flushed before each console
//   read and at the end of the run, never per edge.
// - Once a write to the console has failed, `Output` stays failed and drops
//   everything after; the run is then lost and ends at the next point where
//   it looks (each answer, each layer's end).
// - No text ever costs an allocation: the one buffer is had when the Output
//   is made (or not at all, which the driver reports), and a text longer than
//   the buffer goes straight through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bit_matrix.h"
#include "layer_kernels.h"

namespace chemins {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// The count and mark vectors have room for every row of a column's last word
// of bits (a multiple of 64 entries), so that the search may add whole words
// of a column; the entries past the last point stay 0.
// The counts have 16 entries more, so that the search can start them on a
// cache line.
constexpr std::size_t kCountsSlack = 16;

// The search's own lists are made here too, so that nothing is allocated once
// the dialogue is over but the matrix's own parts.
struct WorkingStorage {
  Matrix matrix;
  std::vector<std::int32_t> evenCounts;
  std::vector<std::int32_t> oddCounts;
  std::vector<std::int32_t> evenMarks;
  std::vector<std::int32_t> oddMarks;
  std::vector<std::uint64_t> evenMarkWords;  // bit k set when evenMarks[k] is 1
  std::vector<std::uint64_t> oddMarkWords;
  std::vector<std::int32_t> evenMarked;  // the marked points, ascending
  std::vector<std::int32_t> oddMarked;
  std::vector<std::int32_t> queue;       // the walk that tells whether the last point can be reached
  std::vector<std::uint64_t> seenWords;  // bit k: point k queued
};

// The names file: the open stream, and once the search is about to print,
// the bytes its records can reach.
struct NamesFile {
  FileHandle stream;
  std::vector<char> bytes;
};

constexpr std::size_t kOutputBytes = std::size_t{64} << 10;

// Buffered text on the console. With `file` null, flushed text is appended to
// `captured` instead, which is how tests and fuzzers read the output; with
// both null it is dropped. `capacity` is 0 when the buffer could not be had.
// `failed` is set by the first write that did not go through whole: a short
// write, an fflush error, the stream's error flag, or a capture that found no
// memory.
//
// A stream with a file descriptor is written straight through it, in one call
// per flush instead of the stream's own pieces of 4 KiB; when the buffer is
// full, only its whole pages are written and the rest stays for the next
// flush, so that a file is written a page at a time.
struct Output {
  std::FILE* file = nullptr;
  std::string* captured = nullptr;
  std::unique_ptr<char[]> buffer{new (std::nothrow) char[kOutputBytes]};
  std::size_t capacity = buffer ? kOutputBytes : 0;
  std::size_t used = 0;
  bool failed = false;
};

// An edge the search selected, for the tools that draw or explain a search
// instead of printing it. Layers count from 1.
struct RecordedEdge {
  std::int64_t layer;
  std::int32_t source;
  std::int32_t destination;
};

struct RunState {
  std::int32_t size = 0;
  std::int32_t namesAnswer = 0;
  std::int32_t nameWidth = -1;
  NamesFile namesFile;
  WorkingStorage storage;
  Output out;
  LayerKernel kernel = LayerKernel::Best;
  std::int64_t layersEnded = 0;
  // When set, every reported edge is also appended here.
  std::vector<RecordedEdge>* recorded = nullptr;
};

// Creates the storage for state.size points; false when it cannot be had.
bool createStorage(RunState& state);

// The value of one cell, whatever form the matrix takes.
inline std::int32_t cellAt(const RunState& state, std::int32_t row, std::int32_t column) {
  return cellValue(state.storage.matrix, row, column);
}

// Hands the buffered text to the console, whose stream is flushed too, or to
// the capture; a failure marks the Output failed.
void flushOutput(Output& out);

// Hands `text` on at once, bypassing the buffer, which must be empty.
void writeThrough(Output& out, const char* text, std::size_t length);

// Room for `length` more bytes in the buffer: its whole pages written when it
// goes to a file descriptor and that is enough, else all of it flushed.
void makeRoom(Output& out, std::size_t length);

// Room for at least `length` more bytes at out.buffer.get() + out.used, where
// the caller formats in place and then adds what it wrote to out.used.
// `length` is at most out.capacity, which is kOutputBytes for every Output
// that text is formatted into.
inline char* reserveBytes(Output& out, std::size_t length) {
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
