// The run driver: the three questions, the storage, the two files, the check
// and the search, in that order. Every path ends with status 0 but one: when
// the console's output could not be written, the run stops at once, says so
// on the error stream and returns 1, since its result was lost.
//
// Memory that cannot be had, at any point before the first layer, ends the
// run with "Memoire insuffisante, impossible" after what was already printed.
//
// An answer that cannot be read as a number counts as missing and the rest of
// its input line is dropped, so the next question reads a fresh line. A
// missing size is 0, a missing second answer 0, a missing width -1. All text
// goes through one buffered writer, flushed before each answer is read and at
// the end.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace chemins {

// The two messages the command line's replies share with the run.
constexpr std::string_view kNoMemory = "Memoire insuffisante, impossible";
constexpr std::string_view kOutputLost = "Ecriture impossible sur la sortie standard\n";

struct ProgramIo {
  std::FILE* console = nullptr;
  std::FILE* display = nullptr;  // where text goes; when null, into `captured`
  std::string* captured = nullptr;
  std::FILE* errors = nullptr;  // where a lost output is reported, if anywhere
};

// One whole run, with matrice.txt and texte.txt taken from the working
// directory. Returns the exit status: 1 when the output could not be
// written, 0 otherwise.
int runProgram(const ProgramIo& io);

}  // namespace chemins
