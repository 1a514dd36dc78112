// The least a reader of matrice.txt can take on this machine: the program's
// threads (readerThreads) each take the next stretch of the file, read it as
// the program's reader does (a pread of kMatrixChunkBytes at a time, each
// thread held on a core of its own) or through a mapping of the whole file,
// and only fold a word of every cache line into one, where the program
// parses every byte. The program's whole run cannot take less than this,
// plus its parse, check and search; bench/floor.sh sets it beside cat of the
// same file.
//   chemins-read-floor <file> [pread|map]
// Prints the word (so that no byte can be left unread) on standard output.
//   chemins-read-floor <file> folios
// Prints how much of the file the page cache holds in large folios (pages of
// more than 4 KiB), which a copy out of the cache walks faster: the floor and
// cat move with it. It reads the frames of the mapped pages from
// /proc/self/pagemap and their flags from /proc/kpageflags, which only root
// may read; it prints "unknown" otherwise.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cores.h"
#include "matrix_file.h"
#include "matrix_parts.h"

namespace {

constexpr std::uint64_t kStretch = std::uint64_t{4} << 20;

struct Floor {
  int fd = -1;
  std::uint64_t size = 0;
  const unsigned char* mapped = nullptr;  // the whole file, or null for pread
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> folded{0};
  std::atomic<bool> unread{false};    // a read failed or came short: no floor
  std::atomic<bool> noMemory{false};  // a thread had no buffer: no floor either
};

// A word of each cache line: the line comes whole to the core, and the
// floor is the cost of bringing it, not of folding it.
std::uint64_t fold(const unsigned char* bytes, std::size_t length) {
  std::uint64_t word = 0;
  for (std::size_t at = 0; at + 8 <= length; at += 64) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes + at, 8);
    word |= eight;
  }
  return word;
}

// One stretch, read a chunk at a time into a buffer of the thread's own.
std::uint64_t foldStretch(Floor& floor, std::uint64_t first, std::uint64_t end, unsigned char* buffer) {
  std::uint64_t word = 0;
  for (std::uint64_t at = first; at < end; at += chemins::kMatrixChunkBytes) {
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(chemins::kMatrixChunkBytes, end - at));
    if (floor.mapped != nullptr) {
      word |= fold(floor.mapped + at, length);
    } else if (pread(floor.fd, buffer, length, static_cast<off_t>(at)) == static_cast<ssize_t>(length)) {
      word |= fold(buffer, length);
    } else {
      floor.unread = true;
    }
  }
  return word;
}

void foldStretches(void* context, unsigned) {
  Floor& floor = *static_cast<Floor*>(context);
  const std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[chemins::kMatrixChunkBytes]);
  if (!buffer) {
    floor.noMemory = true;
    return;
  }
  std::uint64_t word = 0;
  for (std::uint64_t first = floor.next.fetch_add(kStretch); first < floor.size;
       first = floor.next.fetch_add(kStretch)) {
    word |= foldStretch(floor, first, std::min(floor.size, first + kStretch), buffer.get());
  }
  floor.folded |= word;
}

// The whole file mapped for reading, or a message.
bool mapWhole(Floor& floor, const char* path) {
  void* block = mmap(nullptr, floor.size, PROT_READ, MAP_PRIVATE, floor.fd, 0);
  if (block == MAP_FAILED) {
    std::perror(path);
    return false;
  }
  floor.mapped = static_cast<const unsigned char*>(block);
  return true;
}

// The kernel's page flags: the head and the tail pages of a large folio.
constexpr std::uint64_t kCompoundHead = std::uint64_t{1} << 15;
constexpr std::uint64_t kCompoundTail = std::uint64_t{1} << 16;
constexpr std::uint64_t kFrameBits = (std::uint64_t{1} << 55) - 1;
constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;

// A word at the 8-byte entry `index` of a /proc table, or 0 when unread.
std::uint64_t tableWord(int fd, std::uint64_t index) {
  std::uint64_t word = 0;
  return pread(fd, &word, 8, static_cast<off_t>(index * 8)) == 8 ? word : 0;
}

// Of the file's pages, how many are in the page cache, and how many of those
// in large folios and heads of one (so that the mean folio is their ratio).
struct Folios {
  std::uint64_t cached = 0;
  std::uint64_t inLarge = 0;
  std::uint64_t heads = 0;
};

Folios countFolios(const Floor& floor, int pagemap, int flags) {
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t first = reinterpret_cast<std::uintptr_t>(floor.mapped) / page;
  Folios folios;
  for (std::uint64_t at = 0; at < floor.size; at += page) {
    const volatile unsigned char touched = floor.mapped[at];
    static_cast<void>(touched);
    const std::uint64_t entry = tableWord(pagemap, first + at / page);
    if ((entry & kPresent) == 0 || (entry & kFrameBits) == 0) continue;
    const std::uint64_t bits = tableWord(flags, entry & kFrameBits);
    ++folios.cached;
    folios.inLarge += (bits & (kCompoundHead | kCompoundTail)) != 0 ? 1 : 0;
    folios.heads += (bits & kCompoundHead) != 0 ? 1 : 0;
  }
  return folios;
}

int printFolios(const Floor& floor) {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY);
  const int flags = open("/proc/kpageflags", O_RDONLY);
  const Folios folios = pagemap >= 0 && flags >= 0 ? countFolios(floor, pagemap, flags) : Folios{};
  if (folios.cached == 0) {
    std::printf("unknown\n");
  } else {
    std::printf(
        "%.0f %% of %llu pages in large folios, %.1f pages each\n",
        100.0 * static_cast<double>(folios.inLarge) / static_cast<double>(folios.cached),
        static_cast<unsigned long long>(folios.cached),
        folios.heads == 0 ? 0.0 : static_cast<double>(folios.inLarge) / static_cast<double>(folios.heads));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

bool modeIs(int argc, char** argv, const char* mode) { return argc == 3 && std::strcmp(argv[2], mode) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 ||
      (argc == 3 && !modeIs(argc, argv, "pread") && !modeIs(argc, argv, "map") &&
       !modeIs(argc, argv, "folios"))) {
    std::fprintf(stderr, "usage: %s <file> [pread|map|folios]\n", argv[0]);
    return 2;
  }
  Floor floor;
  floor.fd = open(argv[1], O_RDONLY);
  struct stat about {};
  if (floor.fd < 0 || fstat(floor.fd, &about) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  floor.size = static_cast<std::uint64_t>(about.st_size);
  if ((modeIs(argc, argv, "map") || modeIs(argc, argv, "folios")) && !mapWhole(floor, argv[1])) {
    return 1;
  }
  if (modeIs(argc, argv, "folios")) {
    return printFolios(floor);
  }
  chemins::runTogether(chemins::readerThreads(), foldStretches, &floor);
  if (floor.noMemory || floor.unread) {
    std::fprintf(stderr, "%s: %s\n", argv[1], floor.noMemory ? "not enough memory" : "a read failed");
    return 1;
  }
  if (std::printf("%016llx\n", static_cast<unsigned long long>(floor.folded.load())) < 0 ||
      std::fflush(stdout) != 0) {
    std::perror("standard output");
    return 1;
  }
  return 0;
}
