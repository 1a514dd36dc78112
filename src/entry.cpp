#include <cstdio>
#include <optional>

#include "program_arguments.h"
#include "run_driver.h"

// SIGPIPE keeps its default: a reader that closes the pipe (`| head`) ends the
// program at its next write, as it ends every console tool.
int main(int argc, char** argv) {
  const std::optional<int> settled = chemins::settleArguments(argc, argv);
  return settled ? *settled : chemins::runProgram({stdin, stdout, nullptr, stderr});
}
