// The run's output when the console refuses it, in process: a stream that
// takes a given number of bytes and then fails, as a full disk does (on
// Windows, as a pipe whose reader quits). A lost output must be kept lost,
// stop the run at the next point that looks, and come back as status 1 with
// its message on the error stream. On Windows the output goes out in text
// mode, as the console's does there: every file and pipe here is in that
// mode, and what they hold is compared with the text's CR LF form.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cores.h"
#include "edge_report.h"
#include "names_file.h"
#include "platform/platform.h"
#include "run_driver.h"
#include "support.h"

namespace chemins {
namespace {

using test::Sink;

TEST(Output, AFailedWriteStaysFailedAndLaterTextIsDropped) {
  Sink sink{5, {}, {}, {}};
  Output out;
  out.file = test::openSink(sink);
  writeText(out, "Bonjour");
  flushOutput(out);
  EXPECT_TRUE(out.failed);
  const std::string offered = sink.offered;
  writeText(out, "encore");
  writeText(out, std::string(kOutputBytes + 1, 'x'));
  flushOutput(out);
  EXPECT_TRUE(out.failed);
  if (test::kSinkSeesRefused) {
    EXPECT_EQ(sink.offered, offered);
  }
  test::closeSink(sink, out.file);
  EXPECT_EQ(sink.accepted, "Bonjo");
}

// A text longer than the buffer goes straight through, in its place.
TEST(Output, LongTextPassesAfterWhatWasBuffered) {
  std::string captured;
  Output out;
  out.captured = &captured;
  const std::string longText(3 * kOutputBytes, 'x');
  writeText(out, "ab");
  writeText(out, longText);
  writeText(out, "cd");
  flushOutput(out);
  EXPECT_FALSE(out.failed);
  EXPECT_EQ(captured, "ab" + longText + "cd");
}

// Through a file descriptor the buffer is written by whole pages and keeps
// the rest: texts of every length, short ones that fill the buffer unevenly,
// ones as long as the buffer and longer, must reach the file whole and in
// order, and a flush in the middle must hand on what was kept. Each text ends
// its line, so that on Windows every line feed must come out as CR LF.
TEST(Output, AFileGetsEveryTextInOrder) {
  const std::vector<std::vector<std::size_t>> sequences = {
      {1, 37, 4095, 4096, 4097},
      {kOutputBytes - 1, 2, kOutputBytes, 1},
      {5000, 3 * kOutputBytes, 7, kOutputBytes + 1, 11},
      {38, 38, 38, 0, 999, 1017},
  };
  for (const std::vector<std::size_t>& lengths : sequences) {
    std::FILE* file = test::consoleFile();
    Output out;
    out.file = file;
    std::string expected;
    for (int round = 0; round < 40; ++round) {
      for (const std::size_t length : lengths) {
        std::string text(length, static_cast<char>('a' + (expected.size() + length) % 26));
        if (length != 0) text.back() = '\n';
        expected += text;
        if (length <= kOutputBytes && round % 2 == 0) {
          std::memcpy(reserveBytes(out, length), text.data(), length);
          out.used += length;
        } else {
          writeText(out, text);
        }
      }
      if (round == 20) flushOutput(out);
    }
    flushOutput(out);
    EXPECT_FALSE(out.failed);
    const std::string written = test::fileBytes(file);
    std::fclose(file);
    EXPECT_TRUE(written == test::writtenForm(expected)) << "lengths starting " << lengths.front();
  }
}

// Lines of every length from 1 to 97 bytes, as many as make `length` bytes.
std::string variedLines(std::size_t length) {
  std::string text;
  for (std::size_t line = 0; text.size() < length; ++line) {
    text.append(line % 97, static_cast<char>('a' + line % 26)).push_back('\n');
  }
  text.resize(length);
  return text;
}

#ifdef _WIN32
// Windows has no limit on the size of a file: a file open for reading only,
// which refuses its first byte, stands for a limit of none, and the other
// case has no limit.
constexpr std::size_t kNoLimit = SIZE_MAX;
const std::vector<std::size_t> kLimits = {0, kNoLimit};

struct FileLimit {
  test::ScratchDir dir;
  std::FILE* open(std::size_t limit) const {
    return limit == 0 ? std::fopen(dir.write("lecture", "").c_str(), "r") : test::consoleFile();
  }
  bool lift() const { return true; }
};
#else
constexpr std::size_t kNoLimit = RLIM_INFINITY;
const std::vector<std::size_t> kLimits = {
    0, 1000, kWriteBlock - 1, kWriteBlock, kWriteBlock + 1, 3 * kWriteBlock + 77, kNoLimit};

// The process's file-size limit, the signal of a write past it ignored while
// this lives; a file is opened under the limit it is given until lift().
struct FileLimit {
  rlimit previous{};
  void (*signal)(int) = std::signal(SIGXFSZ, SIG_IGN);
  FileLimit() { getrlimit(RLIMIT_FSIZE, &previous); }
  ~FileLimit() { std::signal(SIGXFSZ, signal); }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;
  std::FILE* open(std::size_t limit) const {
    std::FILE* file = std::tmpfile();
    const rlimit limited{static_cast<rlim_t>(limit), previous.rlim_max};
    return file != nullptr && setrlimit(RLIMIT_FSIZE, &limited) == 0 ? file : nullptr;
  }
  bool lift() const { return setrlimit(RLIMIT_FSIZE, &previous) == 0; }
};
#endif

// With two cores a regular file's full buffers are written by the writer
// thread. Under a file-size limit the file must hold exactly the bytes that
// fit, in order, and the failure must be known by the flush at the latest;
// with no limit, every byte. A block that failed is known failed once the
// queue behind it has been handed on, so that the run stops a few blocks
// later.
TEST(Output, TheWriterThreadWritesEveryByteThatFitsAndReportsTheRest) {
  if (usableThreads(2) < 2) {
    GTEST_SKIP() << "on one core every block is written in place";
  }
  const std::string text = variedLines((kWriterBlocks + 5) * kWriteBlock + 1234);
  const FileLimit sizes;
  for (const std::size_t limit : kLimits) {
    std::FILE* file = sizes.open(limit);
    ASSERT_NE(file, nullptr) << limit;
    Output out;
    out.file = file;
    for (std::size_t at = 0; at < text.size(); at += 61) {
      writeText(out, std::string_view(text).substr(at, 61));
    }
    const bool failedBeforeTheFlush = out.failed;
    flushOutput(out);
    ASSERT_TRUE(sizes.lift());
    const std::size_t fits = std::min<std::size_t>(text.size(), limit);
    if (fits + (kWriterBlocks + 2) * kOutputBytes <= text.size()) {
      EXPECT_TRUE(failedBeforeTheFlush) << limit;
    }
    EXPECT_TRUE(out.writer) << limit;
    EXPECT_EQ(out.failed, fits < text.size()) << limit;
    const std::string written = test::fileBytes(file);
    std::fclose(file);
    EXPECT_TRUE(written == test::writtenForm(text.substr(0, fits)))
        << limit << ": " << written.size() << " bytes";
  }
}

// An output of several blocks refused part way, as by a pipe whose reader
// quits (on Windows a pipe, with the writer thread when there are two
// cores): what was taken is the text's beginning, not a byte lost or twice,
// and the failure is known by the flush.
TEST(Output, ALargeOutputRefusedPartWayKeepsWhatWasTaken) {
  const std::string text = variedLines(4 * kWriteBlock + 999);
  const std::string written = test::writtenForm(text);
  for (const std::size_t capacity :
       {std::size_t{0}, std::size_t{1000}, kWriteBlock - 1, kWriteBlock + 5, 3 * kWriteBlock + 77}) {
    Sink sink{capacity, {}, {}, {}};
    Output out;
    out.file = test::openSink(sink);
    for (std::size_t at = 0; at < text.size(); at += 61) {
      writeText(out, std::string_view(text).substr(at, 61));
    }
    flushOutput(out);
    EXPECT_TRUE(out.failed) << capacity;
    const bool throughAThread = platform::descriptorOf(out.file) >= 0 && usableThreads(2) >= 2;
    EXPECT_EQ(static_cast<bool>(out.writer), throughAThread) << capacity;
    out.writer.reset();
    test::closeSink(sink, out.file);
    EXPECT_TRUE(sink.accepted == written.substr(0, capacity)) << capacity << ": " << sink.accepted.size();
  }
}

#ifndef _WIN32
// Reads a pipe slowly until its end: a long pause first, then a short one
// after every few reads, so that the writer thread waits on the pipe while
// the program's thread fills every buffer of the queue and has to wait for
// room, again and again.
std::string readSlowly(int fd) {
  std::string got;
  char bytes[16384];
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (unsigned reads = 0;; ++reads) {
    const ssize_t length = read(fd, bytes, sizeof bytes);
    if (length <= 0) return got;
    got.append(bytes, static_cast<std::size_t>(length));
    if (reads % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

// Texts short and long (some longer than the buffer, which go straight
// through after everything queued) into a pipe read slowly: the queue fills,
// the program's thread waits for it to drain, and the reader must get every
// byte in order, with the writer thread doing the writing. (POSIX: the pipe
// is read with read(2).)
TEST(Output, APipeReadSlowlyGetsEveryBlockInOrder) {
  if (usableThreads(2) < 2) {
    GTEST_SKIP() << "on one core every block is written in place";
  }
  const std::string lines = variedLines(3 * kWriterBlocks * kWriteBlock + 777);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string got;
  std::thread reader([&] { got = readSlowly(ends[0]); });
  std::string expected;
  {
    Output out;
    out.file = fdopen(ends[1], "w");
    for (std::size_t at = 0, round = 0; at < lines.size(); ++round) {
      const std::size_t length = std::min<std::size_t>(1 + round * 977 % 4000, lines.size() - at);
      const std::string_view piece = std::string_view(lines).substr(at, length);
      const std::string text =
          round == 5000 ? std::string(2 * kOutputBytes + 3, piece[0]) : std::string(piece);
      writeText(out, text);
      expected += text;
      at += length;
    }
    flushOutput(out);
    EXPECT_FALSE(out.failed);
    EXPECT_TRUE(out.writer);
    out.writer.reset();
    std::fclose(out.file);
  }
  reader.join();
  close(ends[0]);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}
#endif

struct RefusedCase {
  const char* name;
  std::size_t capacity;
  int status;
  long consoleRead;  // how far the answers were read; -1 when not checked
};

// runProgram opens its files in the working folder.
int runIn(const std::string& folder, const ProgramIo& io) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const int status = runProgram(io);
  std::filesystem::current_path(home);
  return status;
}

// Sizes are those of the text as it goes out (CR LF on Windows); a sink that
// may hold bytes beyond its capacity (a pipe) is left short by as many more.
TEST(Output, RunStopsWhenItsOutputIsRefused) {
  const std::string dialogue =
      test::writtenForm(std::string(test::kSizePrompt) + std::string(test::kNamesPrompt) + "\n");
  const std::string whole = dialogue + test::writtenForm(test::numberedLines({{{1, 2}}, {{2, 3}}, {{3, 4}}}));
  test::ScratchDir dir;
  dir.write("matrice.txt", "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n");
  const std::vector<RefusedCase> cases = {
      {"first prompt refused: no answer is read", 0, 1, 0},
      {"second prompt refused: its answer is not read", test::kSizePrompt.size(), 1, 1},
      {"refused during the final flush", dialogue.size() + 5, 1, -1},
      {"one byte short", whole.size() - 1 - test::kSinkSlack, 1, -1},
      {"room for everything", whole.size(), 0, -1},
  };
  for (const RefusedCase& c : cases) {
    Sink sink{c.capacity, {}, {}, {}};
    std::string answers = "4\n0\n";
    std::FILE* console = test::readStream(answers);
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    std::FILE* display = test::openSink(sink);
    const int status = runIn(dir.path, {console, display, nullptr, errors});
    const long consoleRead = std::ftell(console);
    std::fclose(console);
    test::closeSink(sink, display);
    const std::string reported = test::fileBytes(errors);
    std::fclose(errors);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(sink.accepted, whole.substr(0, c.capacity)) << c.name;
    EXPECT_EQ(reported, c.status == 0 ? "" : test::kOutputLostMessage) << c.name;
    if (c.consoleRead >= 0) {
      EXPECT_EQ(consoleRead, c.consoleRead) << c.name;
    }
  }
}

// A named path whose lines of two thousand bytes fill the buffer many times:
// once the first flush is refused, the search must end with the layer it is
// in, and nothing more may be handed to the console.
TEST(Output, SearchEndsAtTheLayerWhereTheOutputWasLost) {
  if (!test::kSinkSeesRefused) {
    GTEST_SKIP() << "it counts the lines offered to a refusing stream, and a Windows stream has no such sink:"
                    " a pipe whose reader has gone does not see what it is offered";
  }
  constexpr std::int32_t kPoints = 1000;
  std::vector<test::Edge> edges;
  std::string names;
  for (std::int32_t point = 1; point <= kPoints; ++point) {
    if (point < kPoints) edges.push_back({point, point + 1});
    names += std::string(999, 'N') + "\r\n";
  }
  RunState state;
  std::string captured;
  test::prepareState(state, captured, kPoints, test::matrixOf(kPoints, edges));
  state.nameWidth = 998;
  state.namesFile.stream.reset(test::readStream(names));
  ASSERT_TRUE(loadNameRecords(state));
  Sink sink{0, {}, {}, {}};
  state.out.captured = nullptr;
  state.out.file = test::openSink(sink);
  const SearchEnd end = printSearch(state, EdgeForm::Named);
  flushOutput(state.out);
  test::closeSink(sink, state.out.file);
  ASSERT_TRUE(state.out.failed);
  ASSERT_FALSE(sink.offered.empty());
  EXPECT_LE(sink.offered.size(), kOutputBytes);
  const auto linesOffered = std::count(sink.offered.begin(), sink.offered.end(), '\n');
  EXPECT_EQ(end.layers, linesOffered + 1);
  EXPECT_LT(end.layers, kPoints - 1);
}

}  // namespace
}  // namespace chemins
