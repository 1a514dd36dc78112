// The file operations of files.h on Windows, through the wide calls.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "files.h"
#include "windows_text.h"

namespace chemins::platform {

using windows::failedWithLastError;
using windows::widened;

// A link at the end of a path is what it names for these tools: Windows's
// links are rare, and followed by every call below.
PathKind pathKind(const std::string& path, bool) {
  const DWORD attributes = ::GetFileAttributesW(widened(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    failedWithLastError();
    return PathKind::Absent;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::Other;
}

bool makeFolder(const std::string& path) {
  return ::CreateDirectoryW(widened(path).c_str(), nullptr) != 0 || failedWithLastError();
}

namespace {

// Letters for the six X of a temporary name, from a number that differs
// from one try, process and moment to the next.
void fillPattern(std::string& pattern, std::uint64_t seed) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t at = pattern.size() - 6; at < pattern.size(); ++at) {
    pattern[at] = kLetters[seed % 36];
    seed /= 36;
  }
}

}  // namespace

// _O_EXCL: the name is made here, or the try fails and another is made.
int createTemporary(std::string& pattern) {
  if (pattern.size() < 6) {
    errno = EINVAL;
    return -1;
  }
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) * 2654435761u ^ ::GetCurrentProcessId();
  for (int tries = 0; tries < 100; ++tries, seed = seed * 6364136223846793005u + 1442695040888963407u) {
    fillPattern(pattern, seed >> 16);
    const int fd =
        ::_wopen(widened(pattern).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

std::FILE* writingStream(int fd) { return ::_fdopen(fd, "wb"); }

void closeDescriptor(int fd) { ::_close(fd); }

bool syncToDisk(int fd) { return ::_commit(fd) == 0; }

namespace {

// Whether the file could be removed or replaced now: not when another
// program holds it open without sharing its removal (EBUSY), as editors and
// spreadsheets hold the files they show.
bool removable(const std::wstring& path) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failedWithLastError();
  }
  ::CloseHandle(file);
  return true;
}

}  // namespace

// A file held open cannot lose a name either: the second name it would get
// here could not be removed afterwards, so none is made.
bool linkFile(const std::string& from, const std::string& to) {
  const std::wstring source = widened(from);
  if (!removable(source)) {
    return false;
  }
  return ::CreateHardLinkW(widened(to).c_str(), source.c_str(), nullptr) != 0 || failedWithLastError();
}

// Written through: the move is on the disk when it returns. A file that
// another program holds open cannot be replaced (EBUSY or EACCES).
bool moveFile(const std::string& from, const std::string& to, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return ::MoveFileExW(widened(from).c_str(), widened(to).c_str(), flags) != 0 || failedWithLastError();
}

bool removeFile(const std::string& path) {
  return ::DeleteFileW(widened(path).c_str()) != 0 || failedWithLastError();
}

// Windows has no lock of a folder that a second placement would wait on:
// the placements go without one.
// The folder itself opened for adding subfolders, an access that it shares
// with no one else: a second placement's open of it fails until the handle
// is closed, which the system does however the process ends, while every
// other program may still list the folder, read and write its files.
int lockFolder(const std::string& folder) {
  const HANDLE handle =
      ::CreateFileW(widened(folder).c_str(), FILE_ADD_SUBDIRECTORY, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failedWithLastError();
    errno = errno == EBUSY ? EWOULDBLOCK : errno;
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), 0);
  if (fd < 0) {
    ::CloseHandle(handle);
  }
  return fd;
}

void unlockFolder(int handle) { ::_close(handle); }

}  // namespace chemins::platform
