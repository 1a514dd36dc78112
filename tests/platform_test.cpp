// The platform layer, on whichever system the suite is built for (Linux, and
// Windows under wine): reads at offsets beside reads from the position,
// pages, cores, and files by UTF-8 names put into place.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

namespace platform = chemins::platform;

// A folder of its own under the system's temporary folder, named in UTF-8
// with accents and a space, removed at the end.
struct Folder {
  std::string path;
  Folder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::u8string temporary = std::filesystem::temp_directory_path().u8string();
    path = std::string(temporary.begin(), temporary.end()) + "/chemins été " + std::to_string(stamp);
    EXPECT_TRUE(platform::makeFolder(path)) << path;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(platform::pathOf(path), ignored);
  }
  std::string at(const std::string& name) const { return path + "/" + name; }
};

std::string patterned(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<char>((k * 7 + k / 251) % 256);
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = platform::openFile(path, "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

std::string readFile(const std::string& path) {
  std::FILE* file = platform::openFile(path, "rb");
  if (file == nullptr) return "(absent)";
  std::string bytes;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

TEST(Platform, ReadsAtOffsetsAndFromThePositionGiveTheFilesBytes) {
  const Folder folder;
  const std::string bytes = patterned(300000);
  writeFile(folder.at("matrice été.txt"), bytes);
  std::FILE* file = platform::openFile(folder.at("matrice été.txt"), "rb");
  ASSERT_NE(file, nullptr);
  const int fd = platform::descriptorOf(file);
  platform::FileFacts facts;
  ASSERT_TRUE(platform::fileFacts(fd, facts));
  EXPECT_EQ(facts.kind, platform::FileKind::Regular);
  EXPECT_EQ(facts.size, bytes.size());
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    std::size_t expected;
  };
  for (const Case& c : {Case{0, 100, 100}, Case{1, 65536, 65536}, Case{65535, 3, 3}, Case{299990, 100, 10},
                        Case{300000, 10, 0}, Case{400000, 10, 0}}) {
    std::vector<char> into(c.length + 1, '\x55');
    const platform::ByteCount got = platform::readAt(fd, into.data(), c.length, c.offset);
    ASSERT_EQ(got, static_cast<platform::ByteCount>(c.expected)) << c.offset;
    EXPECT_EQ(std::string(into.data(), c.expected),
              bytes.substr(std::min<std::size_t>(c.offset, bytes.size()), c.expected))
        << c.offset;
    EXPECT_EQ(into[c.expected], '\x55') << "a byte past the read at " << c.offset;
  }
  // From the start again, through reads from the position, as the reader
  // does once the parts have given up.
  ASSERT_TRUE(platform::setFilePosition(fd, 0));
  std::string again;
  char chunk[70000];
  for (platform::ByteCount got; (got = platform::readSome(fd, chunk, sizeof chunk)) > 0;) {
    again.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(again, bytes);
  std::uint64_t at = 0;
  ASSERT_TRUE(platform::filePosition(fd, at));
  EXPECT_EQ(at, bytes.size());
  std::fclose(file);
}

// Threads reading one file at offsets side by side, as the reader's parts
// do, each through a reader of its own where the system gives one (Windows
// must: its reads through one handle wait for each other): every thread gets
// the file's bytes, and the position of the file's own descriptor stays
// where it was.
TEST(Platform, ThreadsReadAtOffsetsThroughReadersOfTheirOwn) {
  const Folder folder;
  const std::string bytes = patterned(1 << 20);
  writeFile(folder.at("matrice été.txt"), bytes);
  std::FILE* file = platform::openFile(folder.at("matrice été.txt"), "rb");
  ASSERT_NE(file, nullptr);
  const int fd = platform::descriptorOf(file);
  ASSERT_TRUE(platform::setFilePosition(fd, 12345));
  constexpr unsigned kThreads = 4;
  std::vector<std::string> read(kThreads);
  std::vector<int> readers(kThreads, -1);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      readers[t] = platform::ownReader(fd);
      const int through = readers[t] >= 0 ? readers[t] : fd;
      char chunk[4096 + 7];
      for (std::uint64_t at = t * 1000;;) {
        const platform::ByteCount got = platform::readAt(through, chunk, sizeof chunk, at);
        if (got <= 0) break;
        read[t].append(chunk, static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
      }
      platform::closeReader(readers[t]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (unsigned t = 0; t < kThreads; ++t) {
#ifdef _WIN32
    EXPECT_GE(readers[t], 0) << "thread " << t << " had no handle of its own";
#endif
    EXPECT_TRUE(read[t] == bytes.substr(t * 1000))
        << "thread " << t << " read " << read[t].size() << " bytes";
  }
  std::uint64_t at = 0;
  ASSERT_TRUE(platform::filePosition(fd, at));
  EXPECT_EQ(at, 12345u) << "the threads' reads moved the file's own position";
  char next = 0;
  ASSERT_EQ(platform::readAt(fd, &next, 1, 999), 1);
  EXPECT_EQ(next, bytes[999]);
  std::fclose(file);
}

TEST(Platform, PagesComeZeroedAndWritable) {
  const std::size_t bytes = std::size_t{3} << 20;
  auto* words = static_cast<std::uint64_t*>(platform::reservePages(bytes));
  ASSERT_NE(words, nullptr);
  std::uint64_t nonzero = 0;
  for (std::size_t k = 0; k < bytes / 8; k += 509) nonzero += words[k] != 0 ? 1 : 0;
  EXPECT_EQ(nonzero, 0u);
  EXPECT_TRUE(platform::providePages(words, 4096 + 17, bytes));
  for (std::size_t k = 0; k < bytes / 8; k += 512) words[k] = k;
  EXPECT_EQ(words[bytes / 8 - 512], bytes / 8 - 512);
  platform::releasePages(words, bytes);
}

TEST(Platform, TheThreadRunsOnTheCoresItMayUse) {
  platform::Cores allowed;
  ASSERT_TRUE(platform::allowedCores(allowed));
  ASSERT_GE(platform::coreCount(allowed), 1u);
  unsigned first = 0;
  while (!platform::hasCore(allowed, first)) ++first;
  platform::Cores one;
  one.words[first / 64] = std::uint64_t{1} << (first % 64);
  ASSERT_TRUE(platform::runOn(one));
  const int now = platform::currentCore();
  if (now >= 0) {
    EXPECT_EQ(now, static_cast<int>(first));
  }
  EXPECT_TRUE(platform::runOn(allowed));
}

TEST(Platform, FilesByUtf8NamesArePutIntoPlace) {
  const Folder folder;
  const std::string target = folder.at("données.txt");
  EXPECT_EQ(platform::pathKind(folder.path, true), platform::PathKind::Folder);
  EXPECT_EQ(platform::pathKind(target, false), platform::PathKind::Absent);
  std::string pattern = folder.at(".données.txt.XXXXXX");
  const int fd = platform::createTemporary(pattern);
  ASSERT_GE(fd, 0) << pattern;
  EXPECT_EQ(pattern.find("XXXXXX"), std::string::npos);
  std::FILE* stream = platform::writingStream(fd);
  ASSERT_NE(stream, nullptr);
  ASSERT_GE(std::fputs("nouveau\n", stream), 0);
  ASSERT_EQ(std::fflush(stream), 0);
  EXPECT_TRUE(platform::syncToDisk(fd));
  ASSERT_EQ(std::fclose(stream), 0);
  EXPECT_TRUE(platform::moveFile(pattern, target, false));
  EXPECT_EQ(readFile(target), "nouveau\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(platform::pathOf(target)));

  // A second file is refused the taken name, and replaces it when asked to.
  writeFile(folder.at("autre.txt"), "autre\n");
  errno = 0;
  EXPECT_FALSE(platform::moveFile(folder.at("autre.txt"), target, false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readFile(target), "nouveau\n");
  EXPECT_TRUE(platform::moveFile(folder.at("autre.txt"), target, true));
  EXPECT_EQ(readFile(target), "autre\n");
  EXPECT_EQ(platform::pathKind(folder.at("autre.txt"), false), platform::PathKind::Absent);

  // A second name keeps the file when the first goes.
  ASSERT_TRUE(platform::linkFile(target, folder.at("gardé.txt")));
  EXPECT_TRUE(platform::removeFile(target));
  EXPECT_EQ(platform::pathKind(target, false), platform::PathKind::Absent);
  EXPECT_EQ(readFile(folder.at("gardé.txt")), "autre\n");
  errno = 0;
  EXPECT_FALSE(platform::removeFile(target));
  EXPECT_EQ(errno, ENOENT);
}

TEST(Platform, AFolderIsLockedForOnePlacementAtATime) {
  const Folder folder;
  const int lock = platform::lockFolder(folder.path);
  if (lock < 0 && errno == ENOTSUP) {
    GTEST_SKIP() << "this file system has no locks";
  }
  ASSERT_GE(lock, 0);
  errno = 0;
  EXPECT_EQ(platform::lockFolder(folder.path), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  // The folder's files are still written while it is locked.
  writeFile(folder.at("pendant.txt"), "pendant\n");
  EXPECT_EQ(readFile(folder.at("pendant.txt")), "pendant\n");
  platform::unlockFolder(lock);
  const int again = platform::lockFolder(folder.path);
  EXPECT_GE(again, 0);
  platform::unlockFolder(again);
}

}  // namespace
