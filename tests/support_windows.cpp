// The Windows forms of the suite's portable helpers (support_posix.cpp has
// the POSIX ones): pipes and streams through the C library's descriptors, a
// named pipe for a FIFO, the environment through _putenv_s, a deadline kept
// by a thread.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

#include "support.h"

namespace chemins::test {

void openPipe(int ends[2]) {
  if (_pipe(ends, 1 << 16, _O_BINARY) != 0) throw std::runtime_error("no pipe");
}

std::FILE* streamOf(int fd, const char* mode) { return _fdopen(fd, mode); }

void closeDescriptor(int fd) { _close(fd); }

// A pipe's name is taken once: a random one, made again when it is.
Fifo::Fifo(const std::string&) {
  std::random_device random;
  for (int attempt = 0; attempt < 20 && handle == nullptr; ++attempt) {
    const std::string name =
        "\\\\.\\pipe\\chemins-test-" + std::to_string(random()) + std::to_string(random());
    const HANDLE made = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      handle = made;
      path = name;
    }
  }
  if (handle == nullptr) throw std::runtime_error("no named pipe");
}

Fifo::~Fifo() { ::CloseHandle(handle); }

void setVariable(const char* name, const char* value) { _putenv_s(name, value != nullptr ? value : ""); }

namespace {

struct Answer {
  std::mutex lock;
  std::condition_variable ended;
  std::optional<bool> value;
};

}  // namespace

// A thread cannot be killed: one that is still running at the deadline is
// left to itself, with the answer it shares kept alive by it.
std::optional<bool> answerWithin(int seconds, bool (*work)()) {
  const auto answer = std::make_shared<Answer>();
  std::thread([answer, work] {
    const bool value = work();
    const std::lock_guard<std::mutex> hold(answer->lock);
    answer->value = value;
    answer->ended.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(answer->lock);
  answer->ended.wait_for(hold, std::chrono::seconds(seconds), [&] { return answer->value.has_value(); });
  return answer->value;
}

namespace {

// Takes up to the sink's capacity, then closes its end; it reads the CR LF
// the other end's text mode wrote, as they are.
void takeCapacity(Sink& sink, int from) {
  _setmode(from, _O_BINARY);
  char block[4096];
  while (sink.accepted.size() < sink.capacity) {
    const std::size_t room = std::min(sizeof block, sink.capacity - sink.accepted.size());
    const int got = _read(from, block, static_cast<unsigned>(room));
    if (got <= 0) break;
    sink.accepted.append(block, static_cast<std::size_t>(got));
  }
  _close(from);
}

}  // namespace

// A pipe of one byte: a write waits until the reader has taken all of it but
// that byte, so that what the reader leaves fails the write.
std::FILE* openSink(Sink& sink) {
  int ends[2];
  if (_pipe(ends, 1, _O_TEXT) != 0) throw std::runtime_error("no pipe");
  sink.reader = std::thread(takeCapacity, std::ref(sink), ends[0]);
  std::FILE* file = _fdopen(ends[1], "w");
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void closeSink(Sink& sink, std::FILE* stream) {
  std::fclose(stream);
  sink.reader.join();
  sink.offered = sink.accepted;
}

}  // namespace chemins::test
