// What the programs ask of the system, in one place: pages of memory, reads
// and writes on descriptors, the kind and size of an open file, the cores the
// process may run on, waiting for the console, the signals ignored, the
// command line and the console's code page. posix.cpp or windows.cpp (one of
// the two is built, for the target's system) carry it out; no other file of
// the project knows which system it runs on.
//
// Descriptors are the C library's (fileno of a std::FILE); a call that fails
// returns -1 (or false) with errno saying why, as the POSIX calls do. Text is
// UTF-8 everywhere inside the programs: the Windows side turns it to and from
// the system's UTF-16 at its own edge.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace chemins::platform {

// A count of bytes moved, or -1 on failure: the type of read(2)'s answer.
using ByteCount = std::ptrdiff_t;

// Memory, in whole pages, zeroed, readable and writable at once; null when
// the system refuses. `bytes` must be nonzero.
void* reservePages(std::size_t bytes);
void releasePages(void* block, std::size_t bytes);

// Asks for the pages of [begin, end) of a reserved block to be there now
// rather than at their first write; false only when the system has not the
// memory. Where the system has no such request, nothing is done.
bool providePages(void* block, std::size_t begin, std::size_t end);

// One read from where the descriptor stands, as read(2) does it; 0 at the end.
ByteCount readSome(int fd, void* bytes, std::size_t length);

// One read at `offset`, as pread(2) does it. Where the file then stands is
// not said: a caller that reads on from its position puts it back first.
ByteCount readAt(int fd, void* bytes, std::size_t length, std::uint64_t offset);

// A descriptor of its own for a thread that reads the file of `fd` at
// offsets while other threads read it too, or -1 when the thread is to read
// through `fd` itself: where reads at offsets through one descriptor run side
// by side (POSIX), or when the system gives no other. On Windows the reads
// through one handle opened for synchronous reads wait for each other, and
// each moves the handle's position; a second handle on the same file has its
// own. closeReader gives it back (nothing for -1).
int ownReader(int fd);
void closeReader(int reader);

// One write, as write(2) does it: possibly of fewer bytes than asked.
ByteCount writeSome(int fd, const void* bytes, std::size_t length);

// The descriptor of an open stream, -1 when it has none.
int descriptorOf(std::FILE* stream);

enum class FileKind { Regular, Pipe, Directory, Other };

struct FileFacts {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;  // of a regular file
};

// What `fd` is; false when it cannot be told.
bool fileFacts(int fd, FileFacts& facts);

// Where the descriptor stands in its file, and putting it there.
bool filePosition(int fd, std::uint64_t& at);
bool setFilePosition(int fd, std::uint64_t at);

// Grows the buffer of the pipe `fd` to at least `bytes` when the system
// allows it; nothing otherwise.
void growPipe(int fd, std::size_t bytes);

// A set of cores by number, from 0: as many as the system may name.
constexpr unsigned kMostCores = 1024;
struct Cores {
  std::uint64_t words[kMostCores / 64] = {};
};

inline bool hasCore(const Cores& cores, unsigned core) {
  return core < kMostCores && (cores.words[core / 64] >> (core % 64) & 1) != 0;
}

inline unsigned coreCount(const Cores& cores) {
  unsigned count = 0;
  for (const std::uint64_t word : cores.words) {
    count += static_cast<unsigned>(__builtin_popcountll(word));
  }
  return count;
}

// The cores the calling thread may run on; false when they cannot be told.
bool allowedCores(Cores& cores);

// Lets the calling thread run on `cores` only; false when the system refuses.
bool runOn(const Cores& cores);

// The core the calling thread runs on now, -1 when it cannot be told.
int currentCore();

// Sleeps while `word` holds `old`; it may also come back early, so callers
// look again. wakeAll wakes every thread sleeping on `word`; a wake made after
// the word changed is never lost. On POSIX this is the atomic's own wait (a
// futex on Linux). The Windows C++ library waits there on a condition its
// notify does not lock, which loses a wake that falls between the waiter's
// look and its sleep, so WaitOnAddress is used there instead.
void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old);
void wakeAll(std::atomic<std::uint32_t>& word);

// After a read of the console that failed: true once it is worth reading
// again (it had nothing yet, or the read was interrupted), having waited for
// input where there was something to wait for; false when the failure is
// final.
bool awaitConsole(std::FILE* console);

// Set once at the start of a program: the signals that would otherwise end it
// where a failing call says more (a write past a file-size limit).
void ignoreSignals();

// The requests to stop (Ctrl-C, and on POSIX SIGTERM and SIGHUP) held back
// while a tool has files of its own to remove: while held, one that comes
// stays pending (stopPending says so), and on release it ends the process
// as it would have at once. Only the calling thread's mask changes on POSIX;
// the tools hold them when no other thread of theirs runs.
struct HeldStops {
  alignas(8) unsigned char previous[128] = {};
};
HeldStops holdStops();
bool stopPending();
void releaseStops(const HeldStops& held);

// The arguments given to the program (after its name), as UTF-8.
std::vector<std::string> programArguments(int argc, char** argv);

// A file named in UTF-8, opened as std::fopen opens it. (paths.h gives the
// same name as std::filesystem takes it.)
std::FILE* openFile(const std::string& path, const char* mode);

// While it lives, the console shows what the program writes as UTF-8; the
// console's former setting is put back at its end. Nothing where the console
// takes bytes as they are.
struct ConsoleText {
  ConsoleText();
  ~ConsoleText();
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;
  unsigned former = 0;
};

// Ends the process at once with `status`, without unwinding (the way out of
// a shortage of memory, where nothing more can be had): the console is left
// with the setting it had before ConsoleText.
[[noreturn]] void endNow(int status);

}  // namespace chemins::platform
