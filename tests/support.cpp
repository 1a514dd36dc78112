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

void prepareState(RunState& state, std::string& captured, std::int32_t size, const std::vector<std::int32_t>& cells,
                  std::int32_t namesAnswer) {
  state.size = size;
  state.namesAnswer = namesAnswer;
  state.out.captured = &captured;
  if (!createStorage(state)) {
    throw std::runtime_error("no storage");
  }
  std::copy(cells.begin(), cells.end(), state.storage.matrix.get());
}

std::string searchOutput(std::int32_t size, const std::vector<std::int32_t>& cells, std::int32_t namesAnswer) {
  RunState state;
  std::string captured;
  prepareState(state, captured, size, cells, namesAnswer);
  searchLayers(state);
  flushOutput(state.out);
  return captured;
}

namespace {

using Counts = std::vector<std::int32_t>;

std::int32_t wrapSum(std::int32_t sum, std::int32_t count, std::int32_t cell) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                   static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(cell));
}

bool allZero(const Counts& counts) {
  for (std::int32_t c : counts) {
    if (c != 0) return false;
  }
  return true;
}

}  // namespace

std::string literalSearch(std::int32_t n, const std::vector<std::int32_t>& cells, std::int32_t namesAnswer) {
  auto A = [&](int j, int i) { return cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)]; };
  const auto un = static_cast<std::size_t>(n);
  std::string out;
  auto report = [&](int i, int j) {
    if (namesAnswer == 0) out += "Point " + std::to_string(i + 1) + " => Point " + std::to_string(j + 1) + "\t\t";
  };
  const std::string last = "Point " + std::to_string(n);
  std::vector<char> reach(un, 0);
  for (int j = 0; j < n; ++j) reach[static_cast<std::size_t>(j)] = A(j, 0) != 0;
  for (int round = 0; round < n; ++round) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (reach[static_cast<std::size_t>(i)] && A(j, i) != 0) reach[static_cast<std::size_t>(j)] = 1;
      }
    }
  }
  if (!reach[un - 1]) return out + last + " inaccessible depuis le point 1";

  Counts E(un, 0), O(un, 0), EM(un, 0), OM(un, 0);
  E[0] = 1;
  std::int32_t emin = 100000, omin = 100000;
  for (int k = 0; k < n; ++k) if (E[k] > 0 && E[k] < emin) emin = E[k];
  for (int k = 0; k < n; ++k) if (E[k] == emin) EM[k] = 1;
  for (int layers = 1;; ++layers) {
    if (layers % 2 == 1) {
      for (int k = 0; k < n; ++k) O[k] = OM[k] = 0;
      for (int j = 0; j < n; ++j) {
        O[j] = 0;
        for (int i = 0; i < n; ++i) O[j] = wrapSum(O[j], E[i], A(j, i));
      }
      for (int k = 0; k < n; ++k) if (O[k] > 0 && O[k] < omin) omin = O[k];
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          if (O[j] == omin) {
            OM[j] = 1;
            if (EM[i] == 1 && A(j, i) == 1) report(i, j);
          }
        }
      }
      out += "\n";
      emin = 1000000;
      for (int k = 0; k < n; ++k) E[k] = EM[k] = 0;
    } else {
      for (int j = 0; j < n; ++j) {
        E[j] = 0;
        for (int i = 0; i < n; ++i) E[j] = wrapSum(E[j], O[i], A(j, i));
      }
      for (int k = 1; k < n; ++k) if (E[k] > 0 && E[k] < emin) emin = E[k];
      for (int j = 1; j < n; ++j) {
        for (int i = 1; i < n; ++i) {
          if (E[j] == emin) {
            EM[j] = 1;
            if (OM[i] == 1 && A(j, i) == 1) report(i, j);
          }
        }
      }
      out += "\n";
      omin = 1000000;
    }
    const Counts& latest = layers % 2 == 1 ? O : E;
    if (latest[un - 1] != 0) return out;
    if (allZero(latest) || layers >= n - 1) return out + last + " jamais atteint, compte toujours nul";
  }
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

[[noreturn]] void startChild(const std::string& dir, int input, int output, Console console) {
  dup2(output, STDOUT_FILENO);
  if (console == Console::Closed) {
    close(STDIN_FILENO);
  } else {
    dup2(input, STDIN_FILENO);
  }
  if (chdir(dir.c_str()) != 0) _exit(126);
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
  execl(CHEMINS_PROGRAM, CHEMINS_PROGRAM, static_cast<char*>(nullptr));
  _exit(127);
}

// Reads everything the program writes, until it closes its output or the
// deadline passes.
bool drain(int fd, std::string& output, std::chrono::steady_clock::time_point deadline) {
  char chunk[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return true;
    output.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

RunningProgram startProgramIn(const std::string& dir, Console console) {
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
  signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  if (child == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    startChild(dir, toChild[0], fromChild[1], console);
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
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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

ProgramResult runProgramIn(const std::string& dir, const std::string& input, Console console, int limitSeconds) {
  RunningProgram program = startProgramIn(dir, console);
  return finishProgram(program, console == Console::Pipe ? input : std::string(), limitSeconds);
}

}  // namespace chemins::test
