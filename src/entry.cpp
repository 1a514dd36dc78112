#include <csignal>
#include <cstdio>
#include <optional>

#include "program_arguments.h"
#include "run_driver.h"

// SIGPIPE keeps its default: a reader that closes the pipe (`| head`) ends the
// program at its next write, as it ends every console tool. SIGXFSZ is
// ignored: a write beyond a file-size limit then fails with EFBIG, and the run
// says its output was lost, as on a full disk, instead of dying silently.
int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);
  const std::optional<int> settled = chemins::settleArguments(argc, argv);
  return settled ? *settled : chemins::runProgram({stdin, stdout, nullptr, stderr});
}
