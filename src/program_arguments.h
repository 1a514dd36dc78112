// The program's command line. chemins is driven by its dialogue alone, so it
// takes no operand: without arguments the dialogue runs; --aide, --help or -h
// print a short usage on standard output, --version the version, both with
// status 0; any other argument is a usage error, told in one line and a hint
// on standard error, with status 2, before anything else is read or written.
//
// Every argument is looked at first: a wrong one makes the whole line wrong,
// wherever it stands; otherwise the first request decides.
#pragma once

#include <cstdio>
#include <string_view>

namespace chemins {

enum class Request { Dialogue, Help, Version, Misuse };

struct ProgramArguments {
  Request request = Request::Dialogue;
  std::string_view wrong;  // the first argument not understood, for Misuse
};

ProgramArguments readArguments(int argc, const char* const* argv);

// Prints what a request other than Dialogue asks for and returns the exit
// status: 0, 2 for Misuse, or 1 with a message on `errors` when the answer
// could not be written.
int answerArguments(const ProgramArguments& arguments, std::FILE* out, std::FILE* errors);

}  // namespace chemins
