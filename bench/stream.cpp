// Writes the matrix of one generated family to the standard output, which is
// meant to be a pipe or a FIFO read as matrice.txt: a network far larger than
// the disk, never stored anywhere.
//   chemins-stream <family> <points> [seed] [--pipe-bytes N]
// --pipe-bytes N asks the system for a pipe buffer of N bytes when the output
// is a pipe or a FIFO (the same for every reader of it, so cat and the program compare
// fairly). Prints nothing else; the answers of a run without names are the
// size, then 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "families.h"

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  long pipeBytes = 0;
  for (int at = 1; at < argc; ++at) {
    const std::string word = argv[at];
    if (word == "--pipe-bytes" && at + 1 < argc) {
      pipeBytes = std::strtol(argv[++at], nullptr, 10);
    } else {
      positional.push_back(word);
    }
  }
  if (positional.size() < 2 || positional.size() > 3 || pipeBytes < 0 || pipeBytes > (1L << 30)) {
    std::fprintf(stderr, "usage: %s <family> <points> [seed] [--pipe-bytes N]\n", argv[0]);
    return 2;
  }
  const auto graph = chemins::bench::familyFromWords(positional[0], positional[1],
                                                     positional.size() > 2 ? &positional[2] : nullptr);
  if (graph.size == 0) {
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  struct stat output {};
  const bool pipe = ::fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode);
  if (pipe && pipeBytes > 0 && ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(pipeBytes)) < 0) {
    std::fprintf(stderr, "pipe buffer of %ld bytes refused: %s\n", pipeBytes, std::strerror(errno));
  }
  if (!chemins::bench::streamMatrix(STDOUT_FILENO, graph, chemins::bench::Layout{})) {
    // A reader that stops once it has what it needs closes the pipe early:
    // that is the end of the stream, not a failure.
    if (errno == EPIPE) return 0;
    std::fprintf(stderr, "write: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
