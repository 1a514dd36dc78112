// Helpers shared by the tests: matrices from edge lists, the search run in
// memory, and the built program run in a scratch folder.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "reference.h"
#include "run_state.h"

namespace chemins::test {

// An edge between 1-based points, with the value of its two cells.
struct Edge {
  std::int32_t a;
  std::int32_t b;
  std::int32_t value = 1;
};

// Column-major size x size cells of an undirected graph.
std::vector<std::int32_t> matrixOf(std::int32_t size, const std::vector<Edge>& edges);

// Every cell of the state's matrix, column-major.
std::vector<std::int32_t> cellsOf(const RunState& state);

// A RunState with storage for `size` points, its output kept in `captured`,
// and `cells` (unless empty) read into it from their text, as the program
// reads them, list of nonzero cells included.
void prepareState(RunState& state, std::string& captured, std::int32_t size,
                  const std::vector<std::int32_t>& cells, std::int32_t namesAnswer = 0);

// The search's output on `cells`, with the layer kernel `kernel`.
std::string searchOutput(std::int32_t size, const std::vector<std::int32_t>& cells,
                         std::int32_t namesAnswer = 0, LayerKernel kernel = LayerKernel::Best);

// Expected numbered output: one line per inner list, "Point a => Point b\t\t"
// per edge.
using Line = std::vector<std::pair<int, int>>;
std::string numberedLines(const std::vector<Line>& lines);

// The usual text layout of a column-major matrix: one line per column.
std::string matrixText(std::int32_t size, const std::vector<std::int32_t>& cells);

// Bytes handed over as a file would hand them, until `failAt` bytes have
// gone: the next read fails with `error`. An error of EINTR fails once, and
// the reads then go on.
struct FailingBytes {
  std::string bytes;
  std::size_t failAt = 0;
  int error = EIO;
  std::size_t pos = 0;
};

// The reads of FailingBytes, for MatrixInput::read; the descriptor is unused.
ssize_t failingRead(int fd, void* into, std::size_t length, void* context);

// A read-only stream over FailingBytes, unbuffered so that each fread asks.
std::FILE* failingStream(FailingBytes& source);

// A scratch folder, removed with everything in it.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string write(const std::string& name, const std::string& bytes) const;
};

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
  bool hung = false;
};

CommandResult runCommandIn(const std::string& dir, const std::string& program,
                           const std::vector<std::string>& arguments, const ChildSetup& setup = {},
                           int limitSeconds = 20);

}  // namespace chemins::test
