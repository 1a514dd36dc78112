// The program's command line. chemins is driven by its dialogue alone, so it
// takes no operand: --aide, --help or -h print a short usage in French on
// standard output, --version the version, both with status 0; any other
// argument is a usage error, told in one line and a hint on standard error,
// with status 2. The line is read by the conventions every program shares
// (command_line.h), before anything else is read or written.
//
// Without arguments nothing is read, allocated or written here: the dialogue
// runs exactly as it always has.
#pragma once

#include <optional>

namespace chemins {

// The exit status when the command line settles the run by itself, once its
// answer is written; nullopt when the dialogue is to run.
std::optional<int> settleArguments(int argc, char** argv);

}  // namespace chemins
