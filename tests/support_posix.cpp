// The suite's helpers that only POSIX systems have: streams over failing
// reads (fopencookie) and a program interrupted under strace; and the POSIX
// forms of the portable ones, files in memory (memfd) among them
// (support_windows.cpp has the others).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support.h"

namespace chemins::test {

// The write must take every byte, and the offset then goes back to 0, because the reader shares
// this descriptor and would otherwise start at the end.
MemoryFile::MemoryFile(const std::string& bytes) : fd(memfd_create("matrice.txt", 0)) {
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (fd >= 0) close(fd);
    throw std::runtime_error("memfd");
  }
}

MemoryFile::~MemoryFile() { close(fd); }

bool extendFile(int fd, std::uint64_t bytes) { return ftruncate(fd, static_cast<off_t>(bytes)) == 0; }

// The stream keeps only a pointer to source, which must outlive it. With no close function given,
// fclose leaves source as it is, and its pos can still be looked at.
std::FILE* failingStream(FailingBytes& source) {
  const cookie_io_functions_t functions{
      [](void* cookie, char* into, std::size_t length) { return failingRead(-1, into, length, cookie); },
      nullptr, nullptr, nullptr};
  std::FILE* file = fopencookie(&source, "r", functions);
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void openPipe(int ends[2]) {
  if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
}

std::FILE* streamOf(int fd, const char* mode) { return ::fdopen(fd, mode); }

void closeDescriptor(int fd) { ::close(fd); }

Fifo::Fifo(const std::string& wanted) : path(wanted) {
  if (::mkfifo(wanted.c_str(), 0644) != 0) throw std::runtime_error("no FIFO");
}

Fifo::~Fifo() = default;

void setVariable(const char* name, const char* value) {
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

// The child hands its answer back as its exit status, 0 for true and 1 for false. A child that
// dies of a signal therefore counts as false, while nullopt is kept for the deadline.
std::optional<bool> answerWithin(int seconds, bool (*work)()) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("no fork");
  // _exit skips the exit handlers and the flush of buffers copied from the parent, whose pending
  // output would otherwise appear twice.
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Waits once more after the kill so that no zombie is left behind.
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Records the whole request in offered before deciding how much to take. With capacity 10 and 8
// bytes accepted, a write of 5 takes 2 and returns 2; a write after that finds no room and fails
// with ENOSPC.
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

}  // namespace

// Unbuffered, so that every flush of the program's own buffer reaches the sink.
std::FILE* openSink(Sink& sink) {
  std::FILE* file = fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sinkWrite, nullptr, nullptr});
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

// There is no reader thread to join here: sinkWrite has filled accepted and offered as the writes
// came.
void closeSink(Sink&, std::FILE* stream) { std::fclose(stream); }

namespace {

constexpr const char* kStracePath = "/usr/bin/strace";

// The child strace runs, found through strace's own list of children.
pid_t tracedChild(pid_t strace) {
  // The file lists process ids separated by spaces, and the first is taken. If it cannot be opened
  // or is still empty, the extraction fails and the answer is 0.
  std::ifstream children("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children");
  pid_t child = 0;
  return children >> child ? child : 0;
}

bool appeared(const std::string& watched, const std::string& marker) {
  // With an error code, a folder that cannot be opened counts as one where nothing has appeared,
  // instead of throwing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(watched, error)) {
    if (entry.path().filename().string().starts_with(marker)) return true;
  }
  return false;
}

// strace with its own fatal signals blocked (-I3), so that the signal is the
// program's alone, and the signals the program is sent at their defaults.
[[noreturn]] void startTraced(const std::string& dir, const std::vector<std::string>& arguments) {
  // Ignored signals and the signal mask both survive execv, so whatever the test process inherited
  // has to be undone before it.
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) std::signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int devNull = open("/dev/null", O_RDWR);
  if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 || chdir(dir.c_str()) != 0) _exit(126);
  // The injected delay holds the return of the first write for one second, which leaves time for
  // the parent's polling, every 10 ms, to see the file and send the signal.
  std::vector<std::string> words = {kStracePath, "-I3",         "-o", "/dev/null",
                                    "-e",        "trace=write", "-e", "inject=write:delay_exit=1s:when=1"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so they are taken only once the list is complete;
  // a later insertion could move the strings.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(kStracePath, argv.data());
  _exit(127);
}

}  // namespace

// Forks strace, polls until the marked file shows up or 20 seconds pass, signals the traced
// program rather than strace, then reads the outcome from strace's own end.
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
  // The loop may have ended at the deadline, so the file is looked for again. A child of 0 must
  // not reach kill, which would then signal the test's whole process group.
  result.happened = appeared(watched, marker) && child > 0 && kill(child, signal) == 0;
  // Without a delivered signal the program might run on, and the wait below with it. The status
  // may then show this SIGKILL, so happened has to be checked before signal.
  if (!result.happened) kill(strace, SIGKILL);
  int status = 0;
  waitpid(strace, &status, 0);
  // strace ends as the program ended: by the same signal, or with its status.
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace chemins::test
