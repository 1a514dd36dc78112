// Helpers of the test suite: matrices from edge lists, the search run in
// memory; with the testing library's scratch folders, child processes, the
// program's texts and the reference transcription of its rules. What needs
// POSIX (streams over failing reads, programs under strace) is in
// support_posix.cpp, which the Windows build leaves out; support_windows.cpp
// gives that build its own forms of the portable helpers below (files in
// memory among them).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "platform/platform.h"
#include "program_texts.h"
#include "reference.h"
#include "run_state.h"
#include "scratch_dir.h"

namespace chemins::test {

// An edge between 1-based points, with the value of its two cells.
struct Edge {
  std::int32_t a;
  std::int32_t b;
  std::int32_t value = 1;
};

// Bytes handed over as a file would hand them, until `failAt` bytes have
// gone: the next read fails with `error`. An error of EINTR fails once, and
// the reads then go on.
struct FailingBytes {
  std::string bytes;
  std::size_t failAt = 0;
  int error = EIO;
  std::size_t pos = 0;
};

// A read-only stream over `bytes`, which must outlive it: a memory stream,
// or on Windows a temporary file holding a copy.
std::FILE* readStream(std::string& bytes);

// The reads of FailingBytes, for MatrixInput::read; the descriptor is unused.
platform::ByteCount failingRead(int fd, void* into, std::size_t length, void* context);

// A file holding `bytes`, its descriptor at its start, that the reader takes
// for a regular file as it takes matrice.txt: in memory on Linux (memfd), a
// temporary file that goes at its close on Windows (support_windows.cpp).
// Throws when the system gives none.
struct MemoryFile {
  int fd = -1;
  explicit MemoryFile(const std::string& bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

// The file made `bytes` long, where it stands left as it is; what it gains
// reads as zeros, a hole the file system need not store where it can (1 GiB
// costs nothing). False when the system refuses.
bool extendFile(int fd, std::uint64_t bytes);

// A read-only stream over FailingBytes, unbuffered so that each fread asks.
// POSIX only (support_posix.cpp): the Windows C library has no stream over
// the program's own reads.
std::FILE* failingStream(FailingBytes& source);

// Column-major size x size cells of an undirected graph.
std::vector<std::int32_t> matrixOf(std::int32_t size, const std::vector<Edge>& edges);

// Every cell of the state's matrix, column-major.
std::vector<std::int32_t> cellsOf(const RunState& state);

// A RunState with storage for `size` points, its output kept in `captured`,
// and `cells` (unless empty) read into it from their text, as the program
// reads them, list of nonzero cells included.
void prepareState(RunState& state, std::string& captured, std::int32_t size,
                  const std::vector<std::int32_t>& cells);

// The search's output on `cells`, printed in the form of the second answer
// `namesAnswer` (see edgeFormOf), with the SIMD path `kernel`, its large
// layers shared among `threads` (0: as many as CHEMINS_THREADS or the cores
// say); with `everyLayerShared`, every layer that adds a span is shared.
std::string searchOutput(std::int32_t size, const std::vector<std::int32_t>& cells,
                         std::int32_t namesAnswer = 0, SimdPath kernel = SimdPath::Best, unsigned threads = 0,
                         bool everyLayerShared = false);

// Expected output: one line per inner list, the numbered edge text of each
// pair of points (numbered from 1) or the named one of each pair of names.
using Line = std::vector<std::pair<int, int>>;
std::string numberedLines(const std::vector<Line>& lines);
using NamedLine = std::vector<std::pair<std::string, std::string>>;
std::string namedLines(const std::vector<NamedLine>& lines);

// The usual text layout of a column-major matrix: one line per column.
std::string matrixText(std::int32_t size, const std::vector<std::int32_t>& cells);

// Numbers as people write them, 0, 1 and -1, some with a sign or leading
// zeros, now and then a run of the usual layout, between runs of white space of the bytes' own kind (a blank,
// two, a tab, CR LF...) or of another; and, when `odd` is not 0, about one piece in `odd` that the fast path
// leaves to the conversion: another digit, a stray character, a lone sign, a sign right after a number, a 1
// before a digit, a number beyond 32 bits.
std::string layoutBytes(std::mt19937& random, std::size_t length, unsigned odd);

// Runs `arguments` (the program's full path first) in `dir` under strace, its
// first write held back for some seconds; once a name starting with `marker`
// appears in `watched` (the tool's temporary file, as it writes it), the
// program is sent `signal`. The folder is the test's to look at afterwards.
// False when strace is missing or the file never appeared.
struct Interrupted {
  bool happened = false;
  int signal = 0;  // what ended the program, 0 when it exited
  int exitStatus = -1;
};

Interrupted interruptMidWrite(const std::string& dir, const std::vector<std::string>& arguments,
                              const std::string& watched, const std::string& marker, int signal);

// CHEMINS_THREADS set to `threads` for the programs the test starts while it
// lives (0 leaves it as it is), and put back as it was after.
struct ChildThreads {
  explicit ChildThreads(unsigned threads);
  ~ChildThreads();
  ChildThreads(const ChildThreads&) = delete;
  ChildThreads& operator=(const ChildThreads&) = delete;
  std::optional<std::string> before;
};

// The bytes that a stream in text mode puts out for `text`, as the program's
// console output goes out: the same bytes on POSIX, each line feed as CR LF on
// Windows.
std::string writtenForm(std::string_view text);

// A new temporary file whose writes take the form of the console's (text mode
// on Windows), removed when it is closed; fileBytes gives back every byte of
// a file as it is on disk.
std::FILE* consoleFile();
std::string fileBytes(std::FILE* file);

// The null device's name.
#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// A stream whose every write fails: /dev/full (ENOSPC) on POSIX; on Windows,
// which has no such device, the null device opened for reading only.
std::FILE* failingWrites();

// A pipe's two ends as descriptors, in binary, and their streams.
void openPipe(int ends[2]);
std::FILE* streamOf(int fd, const char* mode);
void closeDescriptor(int fd);

// A FIFO that nobody writes to, made at `wanted`; on Windows, which has no
// FIFO in its folders, a named pipe, whose name `path` is then. Removed with
// its folder, or on Windows when this goes.
struct Fifo {
  std::string path;
  void* handle = nullptr;  // the named pipe's end on Windows
  explicit Fifo(const std::string& wanted);
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
};

// Sets the environment variable `name` for this process; null removes it.
void setVariable(const char* name, const char* value);

// What `work` answers, or nothing when it has not ended within `seconds`: it
// runs in a child process killed at the deadline on POSIX; on Windows, in a
// thread left behind (and left hung) at the deadline.
std::optional<bool> answerWithin(int seconds, bool (*work)());

// Takes the first `capacity` bytes written to it, then refuses. On POSIX a
// stream of its own, with no descriptor, as a full disk refuses (ENOSPC); on
// Windows the write end of a pipe in text mode, the way the program's output
// goes there, whose reader takes `capacity` bytes and quits. A pipe holds
// kSinkSlack bytes more than its reader took, written and then lost without
// a failure; and who writes to a pipe that was left sees nothing more of it,
// so `offered` (every byte handed to the sink, taken or not) is known only
// where kSinkSeesRefused. `accepted` and `offered` are whole once closeSink
// has closed the stream.
struct Sink {
  std::size_t capacity = 0;
  std::string accepted;
  std::string offered;
  std::thread reader;
};
#ifdef _WIN32
constexpr std::size_t kSinkSlack = 1;
constexpr bool kSinkSeesRefused = false;
#else
constexpr std::size_t kSinkSlack = 0;
constexpr bool kSinkSeesRefused = true;
#endif
std::FILE* openSink(Sink& sink);
void closeSink(Sink& sink, std::FILE* stream);

}  // namespace chemins::test
