#include <csignal>
#include <cstdio>

#include "run_driver.h"

// SIGPIPE keeps its default: a reader that closes the pipe (`| head`) ends the
// program at its next write, as it ends every console tool. SIGXFSZ is
// ignored: a write beyond a file-size limit then fails with EFBIG, and the run
// says its output was lost, as on a full disk, instead of dying silently.
int main() {
  std::signal(SIGXFSZ, SIG_IGN);
  return chemins::runProgram({stdin, stdout, nullptr, stderr});
}
