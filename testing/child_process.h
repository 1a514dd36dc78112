// Programs run as child processes: the built chemins with its console, its
// display and its limits set as a test needs them, or any command with its
// two outputs collected apart. Every run has a time limit, after which the
// child is killed and reported as hung; nothing here waits forever.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace chemins::test {

struct ProgramResult {
  std::string output;
  std::string errors;   // what it wrote on standard error
  int exitStatus = -1;  // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended it, if one did
  long peakKilobytes = 0;
  bool hung = false;
};

enum class Console { Pipe, Closed };

// Where the program's standard output goes: a pipe the test reads; /dev/full;
// nowhere (descriptor 1 closed); a pipe whose reading end the test closes at
// once; or ChildSetup::displayFile, a regular file.
enum class Display { Pipe, Full, Closed, ReaderGone, File };

// Other: as root, the program runs as user nobody, so that file permissions
// bite; otherwise as the current user.
enum class User { Current, Other };

struct ChildSetup {
  Console console = Console::Pipe;
  User user = User::Current;
  Display display = Display::Pipe;
  std::string displayFile = {};
  // The limits set in the child before it starts the program; 0 for none.
  // SIGXFSZ keeps its default action: the program has to see to it.
  std::uint64_t addressSpaceBytes = 0;
  std::uint64_t fileSizeBytes = 0;
  // The console handed over non-blocking, as some parents hand a pipe.
  bool nonBlockingConsole = false;
  // A command that runs the program (its full path first), such as strace
  // injecting faults; empty to run it directly.
  std::vector<std::string> wrapper = {};
};

struct RunningProgram {
  pid_t pid;
  int input;   // the program's console, for writing
  int output;  // its standard output, for reading; -1 unless Display::Pipe
  int errors;  // its standard error, for reading
};

RunningProgram startProgramIn(const std::string& dir, const ChildSetup& setup = {});

// What the program has written until `expected` appears, it ends its output,
// or the time runs out.
std::string readUntil(const RunningProgram& program, const std::string& expected, int limitMilliseconds);

// Writes `input`, ends the console, and collects the rest of the output.
ProgramResult finishProgram(RunningProgram& program, const std::string& input, int limitSeconds = 20);

// Runs the built program in `dir` with `input` on its console, which then
// ends. A run longer than `limitSeconds` is killed and reported as hung.
ProgramResult runProgramIn(const std::string& dir, const std::string& input, const ChildSetup& setup = {},
                           int limitSeconds = 20);

// The largest address space, in KiB, that a running process has had so far.
std::uint64_t peakAddressSpaceKilobytes(pid_t pid);

// Runs `program` with `arguments` in `dir`, its console closed, and collects
// its standard output and standard error apart. Of the setup, the display,
// the user, the address-space limit and the wrapper apply.
struct CommandResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, if one did
  bool hung = false;
};

CommandResult runCommandIn(const std::string& dir, const std::string& program,
                           const std::vector<std::string>& arguments, const ChildSetup& setup = {},
                           int limitSeconds = 20);

}  // namespace chemins::test
