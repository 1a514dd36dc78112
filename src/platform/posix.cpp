// The platform layer on Linux and other POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "paths.h"
#include "platform.h"

namespace chemins::platform {

// An anonymous mapping is zeroed by the kernel page by page on first touch.
void* reservePages(std::size_t bytes) {
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void releasePages(void* block, std::size_t bytes) { ::munmap(block, bytes); }

// Much cheaper than a fault on each page as it is first written, and a
// shortage shows here; a kernel without the request leaves the pages to come
// one fault at a time.
bool providePages(void* block, std::size_t begin, std::size_t end) {
#if defined(MADV_POPULATE_WRITE)
  const std::size_t page = 4096;
  const std::size_t from = begin / page * page;
  if (from < end && ::madvise(static_cast<char*>(block) + from, end - from, MADV_POPULATE_WRITE) != 0) {
    return errno != ENOMEM;
  }
#else
  static_cast<void>(block), static_cast<void>(begin), static_cast<void>(end);
#endif
  return true;
}

ByteCount readSome(int fd, void* bytes, std::size_t length) { return ::read(fd, bytes, length); }

ByteCount readAt(int fd, void* bytes, std::size_t length, std::uint64_t offset) {
  return ::pread(fd, bytes, length, static_cast<off_t>(offset));
}

int ownReader(int) { return -1; }

void closeReader(int reader) {
  if (reader >= 0) {
    ::close(reader);
  }
}

ByteCount writeSome(int fd, const void* bytes, std::size_t length) { return ::write(fd, bytes, length); }

int descriptorOf(std::FILE* stream) { return ::fileno(stream); }

bool fileFacts(int fd, FileFacts& facts) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return false;
  }
  facts.kind = S_ISREG(status.st_mode)    ? FileKind::Regular
               : S_ISFIFO(status.st_mode) ? FileKind::Pipe
               : S_ISDIR(status.st_mode)  ? FileKind::Directory
                                          : FileKind::Other;
  facts.size = facts.kind == FileKind::Regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  return true;
}

bool filePosition(int fd, std::uint64_t& at) {
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  at = position < 0 ? 0 : static_cast<std::uint64_t>(position);
  return position >= 0;
}

bool setFilePosition(int fd, std::uint64_t at) { return ::lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0; }

void growPipe(int fd, std::size_t bytes) {
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
  if (::fcntl(fd, F_GETPIPE_SZ) < static_cast<int>(bytes)) {
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bytes));
  }
#else
  static_cast<void>(fd), static_cast<void>(bytes);
#endif
}

// The kernel's set, of CPU_SETSIZE cores, read and written through the
// macros that are its only stated interface.
bool allowedCores(Cores& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return false;
  }
  cores = Cores{};
  for (unsigned core = 0; core < kMostCores && core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &set)) {
      cores.words[core / 64] |= std::uint64_t{1} << (core % 64);
    }
  }
  return true;
}

bool runOn(const Cores& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned core = 0; core < kMostCores && core < CPU_SETSIZE; ++core) {
    if (hasCore(cores, core)) {
      CPU_SET(core, &set);
    }
  }
  return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

int currentCore() { return ::sched_getcpu(); }

// A console handed over non-blocking has nothing yet rather than nothing
// more: it is waited for until readable, as a blocking one would be. Any
// other error (EIO once the terminal is gone) is final.
bool awaitConsole(std::FILE* console) {
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    return false;
  }
  pollfd readable{::fileno(console), POLLIN, 0};
  return ::poll(&readable, 1, -1) >= 0 || errno == EINTR;
}

// SIGPIPE keeps its default: a reader that closes the pipe (`| head`) ends
// the program at its next write, as it ends every console tool. SIGXFSZ is
// ignored: a write beyond a file-size limit then fails with EFBIG, and the
// program says its output was lost, as on a full disk, instead of dying
// silently.
void ignoreSignals() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// A held signal stays pending even when it is ignored (under nohup, say),
// and is then dropped on release: only one that will take effect counts.
bool pendingAndHeeded(const sigset_t& pending, int number) {
  struct sigaction action {};
  return sigismember(&pending, number) == 1 && sigaction(number, nullptr, &action) == 0 &&
         action.sa_handler != SIG_IGN;
}

static_assert(sizeof(sigset_t) <= sizeof(HeldStops::previous));

}  // namespace

HeldStops holdStops() {
  HeldStops held;
  const sigset_t set = stopSignals();
  sigset_t previous;
  sigemptyset(&previous);
  pthread_sigmask(SIG_BLOCK, &set, &previous);
  std::memcpy(held.previous, &previous, sizeof previous);
  return held;
}

bool stopPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return pendingAndHeeded(pending, SIGINT) || pendingAndHeeded(pending, SIGTERM) ||
         pendingAndHeeded(pending, SIGHUP);
}

void releaseStops(const HeldStops& held) {
  sigset_t previous;
  std::memcpy(&previous, held.previous, sizeof previous);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// The bytes of the command line are taken as they come: UTF-8 in every
// locale the programs are used in.
std::vector<std::string> programArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::filesystem::path pathOf(const std::string& path) { return std::filesystem::path(path); }

ConsoleText::ConsoleText() = default;
ConsoleText::~ConsoleText() = default;

void endNow(int status) { std::_Exit(status); }

void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old) { word.wait(old); }

void wakeAll(std::atomic<std::uint32_t>& word) { word.notify_all(); }

}  // namespace chemins::platform
