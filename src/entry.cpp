/*
 * Runs the program unless the arguments alone settle the exit status.
 */
#include <cstdio>
#include <optional>

#include "platform/platform.h"
#include "program_arguments.h"
#include "run_driver.h"

// A settled 0 also skips the run: presence is tested, not value.
int main(int argc, char** argv) {
  chemins::platform::ignoreSignals();
  const chemins::platform::ConsoleText console;
  const std::optional<int> settled = chemins::settleArguments(argc, argv);
  return settled ? *settled : chemins::runProgram({stdin, stdout, nullptr, stderr});
}
