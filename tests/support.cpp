#include "support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "edge_report.h"
#include "matrix_parts.h"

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
                  const std::vector<std::int32_t>& cells) {
  state.size = size;
  state.out.captured = &captured;
  if (!createStorage(state.storage, state.size)) {
    throw std::runtime_error("no storage");
  }
  if (cells.empty()) {
    return;
  }
  std::string text = matrixText(size, cells);
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  const MatrixRead read = readMatrix(state, file, ReadMode::Whole).status;
  std::fclose(file);
  if (read == MatrixRead::Short || read == MatrixRead::NoMemory || cellsOf(state) != cells) {
    throw std::runtime_error("matrix text did not read back");
  }
}

std::string searchOutput(std::int32_t size, const std::vector<std::int32_t>& cells, std::int32_t namesAnswer,
                         SimdPath kernel, unsigned threads, bool everyLayerShared) {
  RunState state;
  std::string captured;
  prepareState(state, captured, size, cells);
  state.kernel = kernel;
  state.searchThreads = threads;
  state.sharedLayerWords = everyLayerShared ? 0 : kSharedLayerWords;
  printSearch(state, edgeFormOf(namesAnswer));
  flushOutput(state.out);
  return captured;
}

std::string numberedLines(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) {
    for (const auto& [a, b] : line) {
      text += numberedEdgeText(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
    }
    text += "\n";
  }
  return text;
}

std::string namedLines(const std::vector<NamedLine>& lines) {
  std::string text;
  for (const NamedLine& line : lines) {
    for (const auto& [source, destination] : line) {
      text += namedEdgeText(source, destination);
    }
    text += "\n";
  }
  return text;
}

std::string layoutBytes(std::mt19937& random, std::size_t length, unsigned odd) {
  static const std::vector<std::string> numbers = {
      "0",
      "0",
      "0",
      "0",
      "1",
      "1",
      "-1",
      "+1",
      "00",
      "01",
      "-01",
      "+0",
      "-0",
      "001",
      "-001",
      "000000000000000000001",
      "0 1 0 0 1 0 1 1 0 0 0 1 0 1 0 0 1 0 1 1 0 0 0 1 0 1 0 0 1 0 1 1 0 0 0 1 0 1 0 1"};
  static const std::vector<std::string> blanks = {" ",   "  ",  "\t", "\r\n", "\n",
                                                  "   ", " \t", "\v", "\f",   "\r"};
  static const std::vector<std::string> others = {
      "2",    "x",           "-",  "+", "-+1", "10", "11", "1-1", "0+", ",", std::string(1, '\0'),
      "\xb1", "99999999999", "-2", "9"};
  const std::string& own = blanks[random() % blanks.size()];
  std::string bytes = random() % 4 == 0 ? blanks[random() % blanks.size()] : "";
  while (bytes.size() < length) {
    bytes += odd != 0 && random() % odd == 0 ? others[random() % others.size()]
                                             : numbers[random() % numbers.size()];
    bytes += random() % 8 == 0 ? blanks[random() % blanks.size()] : own;
  }
  bytes.resize(length);
  return bytes;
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

ssize_t failingRead(int, void* into, std::size_t length, void* context) {
  FailingBytes& source = *static_cast<FailingBytes*>(context);
  if (source.pos == source.failAt && source.error != 0) {
    errno = source.error;
    if (source.error == EINTR) source.error = 0;
    return -1;
  }
  const std::size_t stop =
      source.error != 0 ? std::min(source.failAt, source.bytes.size()) : source.bytes.size();
  const std::size_t step = std::min(length, stop - std::min(stop, source.pos));
  std::memcpy(into, source.bytes.data() + source.pos, step);
  source.pos += step;
  return static_cast<ssize_t>(step);
}

std::FILE* failingStream(FailingBytes& source) {
  const cookie_io_functions_t functions{
      [](void* cookie, char* into, std::size_t length) { return failingRead(-1, into, length, cookie); },
      nullptr, nullptr, nullptr};
  std::FILE* file = fopencookie(&source, "r", functions);
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

namespace {

constexpr const char* kStracePath = "/usr/bin/strace";

// The child strace runs, found through strace's own list of children.
pid_t tracedChild(pid_t strace) {
  std::ifstream children("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children");
  pid_t child = 0;
  return children >> child ? child : 0;
}

bool appeared(const std::string& watched, const std::string& marker) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(watched, error)) {
    if (entry.path().filename().string().starts_with(marker)) return true;
  }
  return false;
}

// strace with its own fatal signals blocked (-I3), so that the signal is the
// program's alone, and the signals the program is sent at their defaults.
[[noreturn]] void startTraced(const std::string& dir, const std::vector<std::string>& arguments) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) std::signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int devNull = open("/dev/null", O_RDWR);
  if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 || chdir(dir.c_str()) != 0) _exit(126);
  std::vector<std::string> words = {kStracePath, "-I3",         "-o", "/dev/null",
                                    "-e",        "trace=write", "-e", "inject=write:delay_exit=1s:when=1"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(kStracePath, argv.data());
  _exit(127);
}

}  // namespace

Interrupted interruptMidWrite(const std::string& dir, const std::vector<std::string>& arguments,
                              const std::string& watched, const std::string& marker, int signal) {
  Interrupted result;
  if (access(kStracePath, X_OK) != 0) return result;
  const pid_t strace = fork();
  if (strace == 0) startTraced(dir, arguments);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!appeared(watched, marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const pid_t child = tracedChild(strace);
  result.happened = appeared(watched, marker) && child > 0 && kill(child, signal) == 0;
  if (!result.happened) kill(strace, SIGKILL);
  int status = 0;
  waitpid(strace, &status, 0);
  // strace ends as the program ended: by the same signal, or with its status.
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace chemins::test
