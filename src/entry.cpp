#include <cstdio>

#include "program_arguments.h"
#include "run_driver.h"

// SIGPIPE keeps its default: a reader that closes the pipe (`| head`) ends the
// program at its next write, as it ends every console tool.
int main(int argc, char** argv) {
  const chemins::ProgramArguments arguments = chemins::readArguments(argc, argv);
  if (arguments.request != chemins::Request::Dialogue) {
    return chemins::answerArguments(arguments, stdout, stderr);
  }
  return chemins::runProgram({stdin, stdout, nullptr, stderr});
}
