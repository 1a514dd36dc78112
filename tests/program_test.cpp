// The built program, run end to end in a scratch folder: standard output byte
// for byte, the exit status, and that hostile input neither hangs it nor makes
// it use more than a bounded amount of memory; an output that cannot be
// written, and a matrix that arrives through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "families.h"
#include "support.h"

namespace chemins {
namespace {

using test::ChildSetup;
using test::Console;
using test::Display;
using test::Edge;
using test::User;

const std::string kSize(test::kSizePrompt);
const std::string kNames(test::kNamesPrompt);
const std::string kWidth(test::kWidthPrompt);
const std::string kUnusable(test::kUnusableMessage);
const std::string kNoMemory(test::kNoMemoryMessage);
const std::string kOutputLost(test::kOutputLostMessage);

const std::string kPath = "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n";
const std::string kPathLines = test::numberedLines({{{1, 2}}, {{2, 3}}, {{3, 4}}});
const std::string kNamesFile = "Alfa\r\nBrav\r\nChar\r\nDelt\r\n";
const std::string kNamedLines =
    test::namedLines({{{"Alfa", "Brav"}}, {{"Brav", "Char"}}, {{"Char", "Delt"}}});
const std::string kEmptyNames = test::namedLines({{{"", ""}}, {{"", ""}}, {{"", ""}}});

const std::string kNumbered = kSize + kNames + "\n";
const std::string kNamed = kSize + kNames + kWidth + "\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakKilobytes = 768 * 1024;  // the sanitizer's shadow memory
#else
constexpr long kPeakKilobytes = 48 * 1024;
#endif

enum class Setup { Files, MatrixIsFolder, NamesIsFolder, MatrixUnreadable, NamesUnreadable, HugeSparseNames };

struct Scenario {
  const char* name;
  std::string input;
  std::optional<std::string> matrix;
  std::optional<std::string> names;
  std::optional<std::string> expected;  // none: only the dialogue is known
  Setup setup = Setup::Files;
  Console console = Console::Pipe;
};

void prepare(const test::ScratchDir& dir, const Scenario& s) {
  if (s.matrix) dir.write("matrice.txt", *s.matrix);
  if (s.names) dir.write("texte.txt", *s.names);
  switch (s.setup) {
    case Setup::MatrixIsFolder:
      mkdir((dir.path + "/matrice.txt").c_str(), 0755);
      break;
    case Setup::NamesIsFolder:
      mkdir((dir.path + "/texte.txt").c_str(), 0755);
      break;
    case Setup::MatrixUnreadable:
      chmod((dir.path + "/matrice.txt").c_str(), 0);
      break;
    case Setup::NamesUnreadable:
      chmod((dir.path + "/texte.txt").c_str(), 0);
      break;
    case Setup::HugeSparseNames:
      ASSERT_EQ(truncate((dir.path + "/texte.txt").c_str(), 4LL << 30), 0);
      break;
    case Setup::Files:
      break;
  }
}

void runScenarios(const std::vector<Scenario>& scenarios) {
  for (const Scenario& s : scenarios) {
    test::ScratchDir dir;
    prepare(dir, s);
    const bool permissions = s.setup == Setup::MatrixUnreadable || s.setup == Setup::NamesUnreadable;
    const test::ProgramResult run = test::runProgramIn(
        dir.path, s.input, {.console = s.console, .user = permissions ? User::Other : User::Current});
    EXPECT_FALSE(run.hung) << s.name;
    EXPECT_EQ(run.exitStatus, 0) << s.name;
    EXPECT_LT(run.peakKilobytes, kPeakKilobytes) << s.name;
    // The whole-run transcription must agree wherever memory and the
    // files' permissions play no part, since the whole-run fuzzer trusts it.
    const bool plain = s.setup == Setup::Files && s.console == Console::Pipe;
    if (s.expected && plain && s.expected->find(kNoMemory) == std::string::npos) {
      EXPECT_EQ(test::literalRun(s.input, s.matrix, s.names), *s.expected) << s.name;
    }
    if (s.expected) {
      EXPECT_EQ(run.output, *s.expected) << s.name;
    } else {
      EXPECT_EQ(run.output.substr(0, kNumbered.size() - 1), kSize + kNames) << s.name;
    }
  }
}

TEST(Program, Dialogue) {
  runScenarios({
      {"typical run", "4\n0\n", kPath, std::nullopt, kNumbered + kPathLines},
      {"names", "4\n1\n3\n", kPath, kNamesFile, kNamed + kNamedLines},
      {"third answer only after a 1", "4\n0\n3\n", kPath, kNamesFile, kNumbered + kPathLines},
      {"silent answer 2", "4\n2\n", kPath, std::nullopt, kNumbered + "\n\n\n"},
      {"unusable matrix", "2\n0\n", "0 1\n0 0\n", std::nullopt, kNumbered + kUnusable},
      {"answers on one line", "4 0\n", kPath, std::nullopt, kNumbered + kPathLines},
      {"answers with blanks and CR LF", "  +4\r\n 00\r\n", kPath, std::nullopt, kNumbered + kPathLines},
  });
}

TEST(Program, ChoicesForMissingAndOutOfRangeAnswers) {
  runScenarios({
      {"size not a number", "x\n0\n", kPath, std::nullopt, kNumbered + kUnusable},
      {"size not a number, names asked", "quatre\n1\n3\n", kPath, kNamesFile, kNamed + kUnusable},
      {"size 0", "0\n0\n", kPath, std::nullopt, kNumbered + kUnusable},
      {"size -1", "-1\n1\n3\n", kPath, kNamesFile, kNamed + kUnusable},
      {"second answer missing counts as 0", "4\noui\n", kPath, std::nullopt, kNumbered + kPathLines},
      {"width missing gives empty names", "4\n1\ntrois\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"a failed answer drops its line", "4\n-x 1\n", kPath, kNamesFile, kNumbered + kPathLines},
      {"no storage for 2000000000 points", "2000000000\n1\n3\n", kPath, kNamesFile,
       kSize + kNames + kNoMemory},
      {"oversized size saturates", "4294967300\n0\n", kPath, std::nullopt, kSize + kNames + kNoMemory},
      {"oversized entry saturates", "2\n0\n", "0 4294967297\n4294967297 0\n", std::nullopt,
       kNumbered + kUnusable},
      {"short matrix", "4\n0\n", "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1\n", std::nullopt, kNumbered + kUnusable},
      {"no matrice.txt", "4\n0\n", std::nullopt, std::nullopt, kNumbered + kUnusable},
  });
}

// Random bytes, with or without digits among them.
std::string garbage(unsigned seed, std::size_t length, bool digits = true) {
  std::mt19937 random(seed);
  std::string bytes(length, '\0');
  for (char& b : bytes) {
    do b = static_cast<char>(random() % 256);
    while (!digits && b >= '0' && b <= '9');
  }
  return bytes;
}

// Counts that overflow 32 bits at every layer: a path whose entries are
// -2147483647, so that each count is a wrapped power of it.
std::vector<std::int32_t> overflowingPath() {
  std::vector<Edge> edges;
  for (int a = 1; a < 10; ++a) edges.push_back({a, a + 1, -2147483647});
  return test::matrixOf(10, edges);
}

TEST(Program, HostileInput) {
  const std::string overflow = test::matrixText(10, overflowingPath());
  const std::string overflowLines = test::literalSearch(10, overflowingPath());
  runScenarios({
      {"console closed before the first answer", "", kPath, std::nullopt, kNumbered + kUnusable},
      {"console closed before the second answer", "4\n", kPath, std::nullopt, kNumbered + kPathLines},
      {"console closed before the third answer", "4\n1\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"no console at all", "", kPath, std::nullopt, kNumbered + kUnusable, Setup::Files, Console::Closed},
      // Each stray byte costs one failed conversion and leaves its cell 0: an
      // all-zero matrix, usable, with nothing joined to point 1.
      {"binary garbage in matrice.txt", "4\n0\n", garbage(1, 5000, false), std::nullopt,
       kNumbered + "Point 4 inaccessible depuis le point 1"},
      {"too little garbage in matrice.txt", "4\n0\n", garbage(1, 10, false), std::nullopt,
       kNumbered + kUnusable},
      {"binary garbage with digits in matrice.txt", "30\n0\n", garbage(2, 20000), std::nullopt, std::nullopt},
      {"binary garbage in texte.txt", "4\n1\n3\n", kPath, garbage(3, 200), std::nullopt},
      {"empty matrice.txt", "4\n0\n", "", std::nullopt, kNumbered + kUnusable},
      {"matrice.txt a folder", "4\n0\n", std::nullopt, std::nullopt, kNumbered + kUnusable,
       Setup::MatrixIsFolder},
      {"texte.txt a folder", "4\n1\n3\n", kPath, std::nullopt, kNamed + kEmptyNames, Setup::NamesIsFolder},
      {"matrice.txt unreadable", "4\n0\n", kPath, std::nullopt, kNumbered + kUnusable,
       Setup::MatrixUnreadable},
      {"texte.txt unreadable", "4\n1\n3\n", kPath, kNamesFile, kNamed + kEmptyNames, Setup::NamesUnreadable},
      {"size 1", "1\n0\n", "0\n", std::nullopt, kNumbered + "Point 1 inaccessible depuis le point 1"},
      {"size 0", "0\n0\n", kPath, std::nullopt, kNumbered + kUnusable},
      {"size -1", "-1\n0\n", kPath, std::nullopt, kNumbered + kUnusable},
      {"size 2147483647", "2147483647\n0\n", kPath, std::nullopt, kSize + kNames + kNoMemory},
      {"size 99999999999", "99999999999\n0\n", kPath, std::nullopt, kSize + kNames + kNoMemory},
      {"width -1", "4\n1\n-1\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"width 999", "4\n1\n999\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"width 2147483647", "4\n1\n2147483647\n", kPath, kNamesFile, kNamed + kEmptyNames},
      {"texte.txt of 4 GiB, sparse", "4\n1\n3\n", kPath, kNamesFile, kNamed + kNamedLines,
       Setup::HugeSparseNames},
      {"counts overflow at every layer", "10\n0\n", overflow, std::nullopt, kNumbered + overflowLines},
  });
}

TEST(Program, UnreadableFilesAreReallyUnreadable) {
  // Guards the two permission cases above: the file must be closed to the
  // user the program runs as, or they would prove nothing.
  test::ScratchDir dir;
  dir.write("matrice.txt", kPath);
  chmod((dir.path + "/matrice.txt").c_str(), 0);
  const test::ProgramResult run = test::runProgramIn(dir.path, "4\n0\n", {.user = User::Other});
  EXPECT_EQ(run.output, kNumbered + kUnusable);
  chmod((dir.path + "/matrice.txt").c_str(), 0644);
  const test::ProgramResult readable = test::runProgramIn(dir.path, "4\n0\n", {.user = User::Other});
  EXPECT_EQ(readable.output, kNumbered + kPathLines);
}

struct PromptStep {
  std::string prompt;
  std::string answer;
};

struct DialogueCase {
  const char* name;
  std::vector<PromptStep> steps;
  std::string rest;  // what follows the last answer
};

// Whether the process sleeps in poll (its system call, as /proc shows it, is
// poll or ppoll) before it ends or the time runs out.
bool waitsInPoll(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string fields((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t state = fields.rfind(") ");
    if (state == std::string::npos || fields[state + 2] == 'Z') return false;
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    call >> number;
    if (number == "7" || number == "271") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Each prompt must be on the console, and nothing after it, while the program
// waits for its answer. A console handed over non-blocking has nothing yet
// when the program first reads it: the answer is waited for in poll, not
// taken as missing, and is written only once the program waits there.
TEST(Program, EachPromptReachesTheConsoleBeforeItsAnswer) {
  const std::vector<DialogueCase> cases = {
      {"numbers", {{kSize, "4\n"}, {kNames, "0\n"}}, "\n" + kPathLines},
      {"names", {{kSize, "4\n"}, {kNames, "1\n"}, {kWidth, "3\n"}}, "\n" + kNamedLines},
  };
  for (const bool nonBlocking : {false, true}) {
    for (const DialogueCase& c : cases) {
      const std::string name = std::string(c.name) + (nonBlocking ? ", non-blocking console" : "");
      test::ScratchDir dir;
      dir.write("matrice.txt", kPath);
      dir.write("texte.txt", kNamesFile);
      test::RunningProgram program = test::startProgramIn(dir.path, {.nonBlockingConsole = nonBlocking});
      for (const PromptStep& step : c.steps) {
        EXPECT_EQ(test::readUntil(program, step.prompt, 5000), step.prompt) << name;
        EXPECT_EQ(test::readUntil(program, "never", 200), "") << name << ": more before the answer";
        if (nonBlocking) {
          ASSERT_TRUE(waitsInPoll(program.pid)) << name << ": the answer was not waited for";
        }
        ASSERT_EQ(write(program.input, step.answer.data(), step.answer.size()),
                  static_cast<ssize_t>(step.answer.size()));
      }
      const test::ProgramResult rest = test::finishProgram(program, "");
      EXPECT_EQ(rest.output, c.rest) << name;
      EXPECT_EQ(rest.exitStatus, 0) << name;
    }
  }
}

constexpr const char* kStrace = "/usr/bin/strace";

struct InjectedCase {
  const char* name;
  std::string matrix;
  std::string names;
  std::string file;  // the file whose reads fail
  int failingRead;   // which of its reads fails, from 1
  std::string input;
  std::string expected;
};

// A read error that strace makes the system report, on one read of one file.
// The matrix whose last number, 05, straddles the program's first read of
// 64 KiB must not be taken as ending with 0; the names file whose second read
// fails gives no names at all; an error beyond the bytes a file must give is
// never met.
TEST(Program, AReadErrorIsNeverTakenForTheEndOfAFile) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << kStrace << " is not installed: no fault can be injected";
  const std::string straddling = "0 1 1" + std::string(65535 - 5, ' ') + "05\n";
  std::vector<Edge> edges;
  std::string names;
  std::string numbered;
  for (int point = 1; point <= 80; ++point) {
    if (point < 80) edges.push_back({point, point + 1});
    names += std::string(999, static_cast<char>('A' + point % 26)) + "\r\n";
    numbered += point < 80 ? test::namedLines({{{"", ""}}}) : "";
  }
  const std::string path80 = test::matrixText(80, test::matrixOf(80, edges));
  const std::string named = kSize + kNames + kWidth + "\n";
  const std::vector<InjectedCase> cases = {
      {"inside the last number", straddling, "", "matrice.txt", 2, "2\n0\n", kNumbered + kUnusable},
      {"on the first read of the matrix", kPath, "", "matrice.txt", 1, "4\n0\n", kNumbered + kUnusable},
      {"beyond what the matrix needs", kPath + std::string(70000, ' '), "", "matrice.txt", 2, "4\n0\n",
       kNumbered + kPathLines},
      {"part-way through the names", path80, names, "texte.txt", 2, "80\n1\n998\n", named + numbered},
  };
  for (const InjectedCase& c : cases) {
    test::ScratchDir dir;
    dir.write("matrice.txt", c.matrix);
    if (!c.names.empty()) dir.write("texte.txt", c.names);
    const std::vector<std::string> strace = {
        kStrace, "-qq",
        "-o",    "/dev/null",
        "-P",    dir.path + "/" + c.file,
        "-e",    "trace=read",
        "-e",    "inject=read:error=EIO:when=" + std::to_string(c.failingRead)};
    const test::ProgramResult run = test::runProgramIn(dir.path, c.input, {.wrapper = strace});
    EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.errors;
    EXPECT_EQ(run.output, c.expected) << c.name;
  }
}

std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct UnwritableCase {
  const char* name;
  ChildSetup setup;
  int exitStatus;
  int signal;
  std::string errors;
  std::size_t fileHolds;  // for Display::File: the leading bytes of the whole output found there
};

// A path of 80 points named by records of 999 characters: the output is far
// longer than the program's buffer, so that it is written during the layers
// and not only at the end.
TEST(Program, UnwritableOutputEndsWithStatusOneAndSaysSo) {
  test::ScratchDir dir;
  std::vector<Edge> edges;
  std::string names;
  for (int point = 1; point <= 80; ++point) {
    if (point < 80) edges.push_back({point, point + 1});
    names += std::string(999, static_cast<char>('A' + point % 26)) + "\r\n";
  }
  dir.write("matrice.txt", test::matrixText(80, test::matrixOf(80, edges)));
  dir.write("texte.txt", names);
  const std::string input = "80\n1\n998\n";
  const test::ProgramResult whole = test::runProgramIn(dir.path, input);
  ASSERT_EQ(whole.exitStatus, 0);
  ASSERT_GT(whole.output.size(), 2 * (std::size_t{64} << 10));
  const std::string file = dir.path + "/sortie";
  auto limited = [&](std::size_t bytes) {
    return ChildSetup{.display = Display::File, .displayFile = file, .fileSizeBytes = bytes};
  };
  auto onto = [](Display display) { return ChildSetup{.display = display}; };
  const std::size_t dialogue = kNamed.size();
  const std::vector<UnwritableCase> cases = {
      {"/dev/full", onto(Display::Full), 1, 0, kOutputLost, 0},
      {"standard output closed", onto(Display::Closed), 1, 0, kOutputLost, 0},
      {"full after the first prompt", limited(kSize.size()), 1, 0, kOutputLost, kSize.size()},
      {"full during the layers", limited(dialogue + 70000), 1, 0, kOutputLost, dialogue + 70000},
      {"full at the last byte", limited(whole.output.size() - 1), 1, 0, kOutputLost, whole.output.size() - 1},
      {"room for exactly the output", limited(whole.output.size()), 0, 0, "", whole.output.size()},
      {"reader of the pipe gone", onto(Display::ReaderGone), -1, SIGPIPE, "", 0},
  };
  for (const UnwritableCase& c : cases) {
    const test::ProgramResult run = test::runProgramIn(dir.path, input, c.setup);
    EXPECT_FALSE(run.hung) << c.name;
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.name;
    EXPECT_EQ(run.signal, c.signal) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
    if (c.setup.display == Display::File) {
      EXPECT_EQ(fileBytes(file), whole.output.substr(0, c.fileHolds)) << c.name;
    }
  }
}

// The complete bipartite network of 1,001 points (odd points against even
// ones): its second layer prints 250,000 edges, about 6 MB, many times the
// writer's queue. Into a file, a pipe and a file that fills in the middle of
// that layer, with every core and on one thread (written in place): the
// whole text the rules give, or exactly the bytes that fit, the message and
// status 1.
TEST(Program, ALargeLayerReachesAFileWholeOrIsReportedLost) {
  constexpr std::int32_t kPoints = 1001;
  std::vector<Edge> edges;
  for (std::int32_t odd = 1; odd <= kPoints; odd += 2) {
    for (std::int32_t even = 2; even <= kPoints; even += 2) edges.push_back({odd, even});
  }
  test::ScratchDir dir;
  const std::string matrix = test::matrixText(kPoints, test::matrixOf(kPoints, edges));
  dir.write("matrice.txt", matrix);
  const std::string input = std::to_string(kPoints) + "\n0\n";
  const std::string whole = test::literalRun(input, matrix, std::nullopt);
  ASSERT_GT(whole.size(), std::size_t{5} << 20);
  const std::string file = dir.path + "/sortie";
  const std::size_t midLayer = whole.size() / 2 + 12345;
  const char* const asked = std::getenv("CHEMINS_THREADS");
  const std::optional<std::string> previous =
      asked != nullptr ? std::optional<std::string>(asked) : std::nullopt;
  for (const char* threads : {"", "1"}) {
    test::setVariable("CHEMINS_THREADS", threads);
    for (const std::size_t limit : {std::size_t{0}, midLayer, whole.size()}) {
      const test::ProgramResult run = test::runProgramIn(
          dir.path, input, {.display = Display::File, .displayFile = file, .fileSizeBytes = limit});
      const bool lost = limit != 0 && limit < whole.size();
      EXPECT_EQ(run.exitStatus, lost ? 1 : 0) << threads << " " << limit;
      EXPECT_EQ(run.errors, lost ? kOutputLost : "") << threads << " " << limit;
      EXPECT_TRUE(fileBytes(file) == whole.substr(0, lost ? limit : whole.size())) << threads << " " << limit;
    }
    const test::ProgramResult piped = test::runProgramIn(dir.path, input);
    EXPECT_EQ(piped.exitStatus, 0) << threads;
    EXPECT_TRUE(piped.output == whole) << threads;
  }
  test::setVariable("CHEMINS_THREADS", previous ? previous->c_str() : nullptr);
}

// Opens the writing end of a named pipe once the program has opened its
// reading end, or gives -1 at the deadline; the descriptor blocks no more.
int openWriter(const std::string& path, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0 || std::chrono::steady_clock::now() > deadline) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Writes everything, or as much as the reader takes before the deadline.
void writeAll(int fd, const std::string& bytes, std::chrono::steady_clock::time_point deadline) {
  for (std::size_t at = 0; at < bytes.size() && std::chrono::steady_clock::now() < deadline;) {
    pollfd wait{fd, POLLOUT, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno != EAGAIN) return;
    at += put > 0 ? static_cast<std::size_t>(put) : 0;
  }
}

// matrice.txt is a named pipe whose writer writes the whole matrix and then
// holds the pipe open until the test lets it go. The matrix is larger than
// one read of the program's, so that the last numbers arrive in a piece of
// their own. The program has every number it needs: its whole output must
// arrive while the writer still holds the pipe.
TEST(Program, MatrixThroughAPipeIsReadAsSoonAsItsNumbersHaveArrived) {
  const bench::Graph graph = bench::makeFamily("sparse", 400, 3);
  const std::vector<std::int32_t> cells = bench::graphCells(graph);
  const std::string matrix = test::matrixText(graph.size, cells);
  ASSERT_GT(matrix.size(), std::size_t{300000});
  const std::string expected = kNumbered + test::literalSearch(graph.size, cells);
  test::ScratchDir dir;
  const std::string fifo = dir.path + "/matrice.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  std::atomic<bool> released{false};
  std::thread writer([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const int fd = openWriter(fifo, deadline);
    if (fd < 0) return;
    writeAll(fd, matrix, deadline);
    while (!released && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
  });
  test::RunningProgram program = test::startProgramIn(dir.path);
  ASSERT_EQ(write(program.input, "400\n0\n", 6), 6);
  const std::string whileHeld = test::readUntil(program, expected, 5000);
  released = true;
  writer.join();
  const test::ProgramResult rest = test::finishProgram(program, "");
  EXPECT_TRUE(whileHeld == expected) << whileHeld.size() << " of the " << expected.size()
                                     << " bytes of the output while the writer held the pipe; complete after "
                                     << "it closed: " << (whileHeld + rest.output == expected);
  EXPECT_EQ(rest.exitStatus, 0);
}

}  // namespace
}  // namespace chemins
