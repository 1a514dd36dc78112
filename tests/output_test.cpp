// The run's output when the console refuses it, in process: a stream that
// takes a given number of bytes and then fails, as a full disk does. A lost
// output must be kept lost, stop the run at the next point that looks, and
// come back as status 1 with its message on the error stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cores.h"
#include "edge_report.h"
#include "names_file.h"
#include "run_driver.h"
#include "support.h"

namespace chemins {
namespace {

// Takes the first `capacity` bytes written to it, then refuses.
struct Sink {
  std::size_t capacity = 0;
  std::string accepted;
  std::string offered;  // every byte handed to it, taken or not
};

ssize_t sinkWrite(void* cookie, const char* bytes, std::size_t length) {
  Sink& sink = *static_cast<Sink*>(cookie);
  sink.offered.append(bytes, length);
  const std::size_t room = sink.capacity - sink.accepted.size();
  if (room == 0) {
    errno = ENOSPC;
    return -1;
  }
  const std::size_t taken = std::min(room, length);
  sink.accepted.append(bytes, taken);
  return static_cast<ssize_t>(taken);
}

// Unbuffered, so that every flush of the program's own buffer reaches the sink.
std::FILE* openSink(Sink& sink) {
  std::FILE* file = fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sinkWrite, nullptr, nullptr});
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

TEST(Output, AFailedWriteStaysFailedAndLaterTextIsDropped) {
  Sink sink{5, {}, {}};
  Output out;
  out.file = openSink(sink);
  writeText(out, "Bonjour");
  flushOutput(out);
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(sink.accepted, "Bonjo");
  const std::string offered = sink.offered;
  writeText(out, "encore");
  writeText(out, std::string(kOutputBytes + 1, 'x'));
  flushOutput(out);
  EXPECT_EQ(sink.offered, offered);
  std::fclose(out.file);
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
// order, and a flush in the middle must hand on what was kept.
TEST(Output, AFileGetsEveryTextInOrder) {
  const std::vector<std::vector<std::size_t>> sequences = {
      {1, 37, 4095, 4096, 4097},
      {kOutputBytes - 1, 2, kOutputBytes, 1},
      {5000, 3 * kOutputBytes, 7, kOutputBytes + 1, 11},
      {38, 38, 38, 0, 999, 1017},
  };
  for (const std::vector<std::size_t>& lengths : sequences) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Output out;
    out.file = file;
    std::string expected;
    for (int round = 0; round < 40; ++round) {
      for (const std::size_t length : lengths) {
        const std::string text(length, static_cast<char>('a' + (expected.size() + length) % 26));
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
    std::string written(expected.size() + 1, '\0');
    std::rewind(file);
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_TRUE(written == expected) << "lengths starting " << lengths.front();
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
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1000}, rlim_t{kWriteBlock - 1}, rlim_t{kWriteBlock},
                             rlim_t{kWriteBlock + 1}, rlim_t{3 * kWriteBlock + 77}, RLIM_INFINITY}) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Output out;
    out.file = file;
    const rlimit limited{limit, previous.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    for (std::size_t at = 0; at < text.size(); at += 61) {
      writeText(out, std::string_view(text).substr(at, 61));
    }
    const bool failedBeforeTheFlush = out.failed;
    flushOutput(out);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    const std::size_t fits = std::min<std::size_t>(text.size(), limit);
    if (fits + (kWriterBlocks + 2) * kOutputBytes <= text.size()) {
      EXPECT_TRUE(failedBeforeTheFlush) << limit;
    }
    EXPECT_TRUE(out.writer) << limit;
    EXPECT_EQ(out.failed, fits < text.size()) << limit;
    std::string written(text.size() + 1, '\0');
    std::rewind(file);
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_TRUE(written == text.substr(0, fits)) << limit << ": " << written.size() << " bytes";
  }
  std::signal(SIGXFSZ, ignored);
}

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
// byte in order, with the writer thread doing the writing.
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

struct RefusedCase {
  const char* name;
  std::size_t capacity;
  int status;
  long consoleRead;  // how far the answers were read; -1 when not checked
};

// runProgram opens its files in the working folder.
int runIn(const std::string& folder, const ProgramIo& io) {
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(folder.c_str()) != 0) throw std::runtime_error("chdir");
  const int status = runProgram(io);
  if (fchdir(home) != 0) throw std::runtime_error("fchdir");
  close(home);
  return status;
}

TEST(Output, RunStopsWhenItsOutputIsRefused) {
  const std::string dialogue = std::string(test::kSizePrompt) + std::string(test::kNamesPrompt) + "\n";
  const std::string whole = dialogue + test::numberedLines({{{1, 2}}, {{2, 3}}, {{3, 4}}});
  test::ScratchDir dir;
  dir.write("matrice.txt", "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n");
  const std::vector<RefusedCase> cases = {
      {"first prompt refused: no answer is read", 0, 1, 0},
      {"second prompt refused: its answer is not read", test::kSizePrompt.size(), 1, 1},
      {"refused during the final flush", dialogue.size() + 5, 1, -1},
      {"one byte short", whole.size() - 1, 1, -1},
      {"room for everything", whole.size(), 0, -1},
  };
  for (const RefusedCase& c : cases) {
    Sink sink{c.capacity, {}, {}};
    std::string answers = "4\n0\n";
    std::FILE* console = fmemopen(answers.data(), answers.size(), "r");
    char* errorText = nullptr;
    std::size_t errorLength = 0;
    std::FILE* errors = open_memstream(&errorText, &errorLength);
    std::FILE* display = openSink(sink);
    const int status = runIn(dir.path, {console, display, nullptr, errors});
    const long consoleRead = std::ftell(console);
    std::fclose(console);
    std::fclose(display);
    std::fclose(errors);
    const std::string reported(errorText, errorLength);
    std::free(errorText);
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
  state.namesFile.stream.reset(fmemopen(names.data(), names.size(), "r"));
  ASSERT_TRUE(loadNameRecords(state));
  Sink sink{0, {}, {}};
  state.out.captured = nullptr;
  state.out.file = openSink(sink);
  const SearchEnd end = printSearch(state, EdgeForm::Named);
  flushOutput(state.out);
  std::fclose(state.out.file);
  ASSERT_TRUE(state.out.failed);
  ASSERT_FALSE(sink.offered.empty());
  EXPECT_LE(sink.offered.size(), kOutputBytes);
  const auto linesOffered = std::count(sink.offered.begin(), sink.offered.end(), '\n');
  EXPECT_EQ(end.layers, linesOffered + 1);
  EXPECT_LT(end.layers, kPoints - 1);
}

}  // namespace
}  // namespace chemins
