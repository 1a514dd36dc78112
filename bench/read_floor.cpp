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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "pread") != 0 && std::strcmp(argv[2], "map") != 0)) {
    std::fprintf(stderr, "usage: %s <file> [pread|map]\n", argv[0]);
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
  if (argc == 3 && std::strcmp(argv[2], "map") == 0 && !mapWhole(floor, argv[1])) {
    return 1;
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
