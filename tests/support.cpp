#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "layered_search.h"
#include "matrix_file.h"

namespace chemins::test {

std::vector<std::int32_t> matrixOf(std::int32_t size, const std::vector<Edge>& edges) {
  const auto n = static_cast<std::size_t>(size);
  std::vector<std::int32_t> cells(n * n, 0);
  for (const Edge& edge : edges) {
    const auto a = static_cast<std::size_t>(edge.a - 1);
    const auto b = static_cast<std::size_t>(edge.b - 1);
    cells[a * n + b] = edge.value;
    cells[b * n + a] = edge.value;
  }
  return cells;
}

std::vector<std::int32_t> cellsOf(const RunState& state) {
  std::vector<std::int32_t> cells;
  for (std::int32_t column = 0; column < state.size; ++column) {
    for (std::int32_t row = 0; row < state.size; ++row) {
      cells.push_back(cellAt(state, row, column));
    }
  }
  return cells;
}

void prepareState(RunState& state, std::string& captured, std::int32_t size,
                  const std::vector<std::int32_t>& cells, std::int32_t namesAnswer) {
  state.size = size;
  state.namesAnswer = namesAnswer;
  state.out.captured = &captured;
  if (!createStorage(state)) {
    throw std::runtime_error("no storage");
  }
  if (cells.empty()) {
    return;
  }
  std::string text = matrixText(size, cells);
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  const MatrixRead read = readMatrix(state, file, ReadMode::Whole);
  std::fclose(file);
  if (read == MatrixRead::Short || read == MatrixRead::NoMemory || cellsOf(state) != cells) {
    throw std::runtime_error("matrix text did not read back");
  }
}

std::string searchOutput(std::int32_t size, const std::vector<std::int32_t>& cells, std::int32_t namesAnswer,
                         LayerKernel kernel) {
  RunState state;
  std::string captured;
  prepareState(state, captured, size, cells, namesAnswer);
  state.kernel = kernel;
  searchLayers(state);
  flushOutput(state.out);
  return captured;
}

std::string numberedLines(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) {
    for (const auto& [a, b] : line) {
      text += "Point " + std::to_string(a) + " => Point " + std::to_string(b) + "\t\t";
    }
    text += "\n";
  }
  return text;
}

std::string matrixText(std::int32_t size, const std::vector<std::int32_t>& cells) {
  std::string text;
  const auto n = static_cast<std::size_t>(size);
  for (std::size_t column = 0; column < n; ++column) {
    for (std::size_t row = 0; row < n; ++row) {
      text += std::to_string(cells[column * n + row]);
      text += row + 1 < n ? " " : "\n";
    }
  }
  return text;
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/chemins-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
  chmod(path.c_str(), 0755);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
  const std::string file = path + "/" + name;
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

namespace {

[[noreturn]] void startChild(const std::string& dir, int input, int output, Console console, bool asNobody) {
  dup2(output, STDOUT_FILENO);
  if (console == Console::Closed) {
    close(STDIN_FILENO);
  } else {
    dup2(input, STDIN_FILENO);
  }
  if (chdir(dir.c_str()) != 0) _exit(126);
  const std::string program = asNobody ? dir + "/chemins" : std::string(CHEMINS_PROGRAM);
  if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Reads everything the program writes, until it closes its output or the
// deadline passes.
bool drain(int fd, std::string& output, std::chrono::steady_clock::time_point deadline) {
  char chunk[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return true;
    output.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

RunningProgram startProgramIn(const std::string& dir, Console console, User user) {
  // The build folder may be closed to other users: user nobody runs a copy.
  const bool asNobody = user == User::Other && geteuid() == 0;
  if (asNobody) {
    std::filesystem::copy_file(CHEMINS_PROGRAM, dir + "/chemins",
                               std::filesystem::copy_options::overwrite_existing);
    chmod((dir + "/chemins").c_str(), 0755);
  }
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
  signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  if (child == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    startChild(dir, toChild[0], fromChild[1], console, asNobody);
  }
  close(toChild[0]);
  close(fromChild[1]);
  return RunningProgram{child, toChild[1], fromChild[0]};
}

std::string readUntil(const RunningProgram& program, const std::string& expected, int limitMilliseconds) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
  char chunk[4096];
  while (seen.find(expected) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{program.output, POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = read(program.output, chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  return seen;
}

ProgramResult finishProgram(RunningProgram& program, const std::string& input, int limitSeconds) {
  if (!input.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(program.input, input.data(), input.size());
  }
  close(program.input);
  ProgramResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  result.hung = !drain(program.output, result.output, deadline);
  if (result.hung) kill(program.pid, SIGKILL);
  close(program.output);
  int status = 0;
  rusage usage{};
  wait4(program.pid, &status, 0, &usage);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakKilobytes = usage.ru_maxrss;
  return result;
}

ProgramResult runProgramIn(const std::string& dir, const std::string& input, Console console, User user,
                           int limitSeconds) {
  RunningProgram program = startProgramIn(dir, console, user);
  return finishProgram(program, console == Console::Pipe ? input : std::string(), limitSeconds);
}

}  // namespace chemins::test
