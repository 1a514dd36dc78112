// The suite's helpers that take another form on Windows: a file the reader
// takes for a regular one, which Windows keeps in a temporary file.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <stdexcept>

#include "support.h"

namespace chemins::test {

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
