#include <cstdio>

#include "run_driver.h"

// SIGPIPE keeps its default: a reader that closes the pipe (`| head`) ends the
// program at its next write, as it ends every console tool.
int main() { return chemins::runProgram({stdin, stdout, nullptr, stderr}); }
