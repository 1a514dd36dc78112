// The Windows forms of the suite's portable helpers (support_posix.cpp has
// the POSIX ones): pipes and streams through the C library's descriptors, a
// named pipe for a FIFO, the environment through _putenv_s, a deadline kept
// by a thread, and the file the reader takes for a regular one in a
// temporary file.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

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

// A random name, another when it is taken. The pipe's end here is the one
// that writes, and never does: a reader that opened the other would wait for
// ever, as on a FIFO with no writer.
Fifo::Fifo(const std::string&) {
  std::random_device random;
  for (int attempt = 0; attempt < 20 && handle == nullptr; ++attempt) {
    const std::string name =
        "\\\\.\\pipe\\chemins-test-" + std::to_string(random()) + std::to_string(random());
    const HANDLE made = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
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

namespace {

// A new empty file of a name of its own in the temporary folder, opened for
// reads and writes and removed when its last handle closes; -1 when there is
// none. Short-lived: the system keeps it in its cache where it can.
int temporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(folder, L"chm", 0, name) == 0) {
    return -1;
  }
  int fd = -1;
  if (::_wsopen_s(&fd, name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0) {
    ::DeleteFileW(name);
    return -1;
  }
  return fd;
}

}  // namespace

MemoryFile::MemoryFile(const std::string& bytes) : fd(temporaryFile()) {
  if (fd < 0 ||
      ::_write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size()) ||
      ::_lseeki64(fd, 0, SEEK_SET) != 0) {
    if (fd >= 0) ::_close(fd);
    throw std::runtime_error("no temporary file");
  }
}

MemoryFile::~MemoryFile() { ::_close(fd); }

// Through the handle: the C library's _chsize writes the zeros it adds. The
// file is made sparse first where the file system allows it, so that the
// zeros are not stored; where it does not, they are only reserved.
bool extendFile(int fd, std::uint64_t bytes) {
  const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD returned = 0;
  ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER at{};
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(bytes);
  if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &at, FILE_CURRENT) ||
      !::SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) {
    return false;
  }
  const bool extended = ::SetEndOfFile(file) != 0;
  return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && extended;
}

}  // namespace chemins::test
