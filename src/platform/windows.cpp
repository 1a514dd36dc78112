// The platform layer on Windows: the Win32 calls behind the C library's
// descriptors, and UTF-16 at the edge of every call that takes text.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "paths.h"
#include "platform.h"
#include "windows_text.h"

namespace chemins::platform {

namespace windows {

std::wstring widened(const std::string& text) {
  if (text.empty()) {
    return std::wstring();
  }
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  }
  return wide;
}

std::string narrowed(const wchar_t* wide) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) {
    return std::string();
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

// The errors a file operation meets, as their POSIX names.
struct ErrorName {
  DWORD error;
  int name;
};

constexpr ErrorName kErrorNames[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_USER_MAPPED_FILE, EBUSY},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_WRITE_PROTECT, EACCES},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_INVALID_FUNCTION, ENOTSUP},
    {ERROR_NOT_SUPPORTED, ENOTSUP},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
};

bool failedWithLastError() {
  const DWORD error = ::GetLastError();
  errno = EIO;
  for (const ErrorName& known : kErrorNames) {
    if (known.error == error) {
      errno = known.name;
    }
  }
  return false;
}

}  // namespace windows

using windows::narrowed;
using windows::widened;

namespace {

// The C library's reads and writes take an unsigned int; a larger request is
// done as several.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

// Committed at once: the pages are zeroed by the system at their first
// touch, and a shortage shows here, against the system's commit limit.
void* reservePages(std::size_t bytes) {
  void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) {
    errno = ENOMEM;
  }
  return block;
}

void releasePages(void* block, std::size_t) { ::VirtualFree(block, 0, MEM_RELEASE); }

bool providePages(void*, std::size_t, std::size_t) { return true; }

ByteCount readSome(int fd, void* bytes, std::size_t length) {
  return ::_read(fd, bytes, static_cast<unsigned>(std::min(length, kMostPerCall)));
}

// A handle opened for synchronous reads reads at the OVERLAPPED's offset and
// waits for the bytes; the end of the file is a read of nothing.
ByteCount readAt(int fd, void* bytes, std::size_t length, std::uint64_t offset) {
  const HANDLE file = handleOf(fd);
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (::ReadFile(file, bytes, static_cast<DWORD>(std::min(length, kMostPerCall)), &got, &at)) {
    return static_cast<ByteCount>(got);
  }
  if (::GetLastError() == ERROR_HANDLE_EOF) {
    return 0;
  }
  errno = EIO;
  return -1;
}

// The same file opened again, for reads only, sharing everything, so that
// whoever else has it open (another program, the first handle) is not
// refused anything; a file whose sharing forbids it keeps the shared handle.
int ownReader(int fd) {
  const HANDLE file = handleOf(fd);
  if (file == INVALID_HANDLE_VALUE) {
    return -1;
  }
  const HANDLE own =
      ::ReOpenFile(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (own == INVALID_HANDLE_VALUE) {
    return -1;
  }
  const int reader = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(own), _O_RDONLY | _O_BINARY);
  if (reader < 0) {
    ::CloseHandle(own);
  }
  return reader;
}

void closeReader(int reader) {
  if (reader >= 0) {
    ::_close(reader);
  }
}

// Through the C library, so that a descriptor in text mode (the standard
// output of a console program) writes each line feed as CR LF.
ByteCount writeSome(int fd, const void* bytes, std::size_t length) {
  return ::_write(fd, bytes, static_cast<unsigned>(std::min(length, kMostPerCall)));
}

int descriptorOf(std::FILE* stream) { return ::_fileno(stream); }

bool fileFacts(int fd, FileFacts& facts) {
  const HANDLE file = handleOf(fd);
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  facts = FileFacts{};
  const DWORD type = ::GetFileType(file);
  if (type == FILE_TYPE_PIPE) {
    facts.kind = FileKind::Pipe;
  } else if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER size{};
    if (!::GetFileInformationByHandle(file, &information) || !::GetFileSizeEx(file, &size)) {
      errno = EIO;
      return false;
    }
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.kind = folder ? FileKind::Directory : FileKind::Regular;
    facts.size = folder ? 0 : static_cast<std::uint64_t>(size.QuadPart);
  }
  return true;
}

bool filePosition(int fd, std::uint64_t& at) {
  const __int64 position = ::_telli64(fd);
  at = position < 0 ? 0 : static_cast<std::uint64_t>(position);
  return position >= 0;
}

bool setFilePosition(int fd, std::uint64_t at) {
  return ::_lseeki64(fd, static_cast<__int64>(at), SEEK_SET) >= 0;
}

// A pipe's buffer is set by whoever makes it.
void growPipe(int, std::size_t) {}

// The calling thread's own cores within its processor group (at most 64),
// not the process's: a thread held on one core by runOn sees that one core,
// as sched_getaffinity shows it on POSIX.
bool allowedCores(Cores& cores) {
  GROUP_AFFINITY affinity{};
  if (!::GetThreadGroupAffinity(::GetCurrentThread(), &affinity) || affinity.Mask == 0) {
    return false;
  }
  cores = Cores{};
  cores.words[0] = static_cast<std::uint64_t>(affinity.Mask);
  return true;
}

bool runOn(const Cores& cores) {
  const auto mask = static_cast<DWORD_PTR>(cores.words[0]);
  return mask != 0 && ::SetThreadAffinityMask(::GetCurrentThread(), mask) != 0;
}

int currentCore() { return static_cast<int>(::GetCurrentProcessorNumber()); }

// A read of the console blocks until it has something: a failure is final,
// but for an interrupted read.
bool awaitConsole(std::FILE*) { return errno == EINTR; }

// Windows sends no signal for a full disk or a closed pipe: the write fails
// and says so. A console program shows no dialog box either when a drive
// has no medium: the open fails.
void ignoreSignals() { ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

namespace {

// Set by the console's handler, on a thread of the system's, while the stops
// are held: the one state of the process that a console event must reach,
// as the kernel's set of pending signals is on POSIX.
std::atomic<bool> stopCame{false};

void putConsoleBack();

BOOL WINAPI heldStop(DWORD) {
  stopCame.store(true);
  return TRUE;
}

}  // namespace

HeldStops holdStops() {
  stopCame.store(false);
  ::SetConsoleCtrlHandler(heldStop, TRUE);
  return HeldStops{};
}

bool stopPending() { return stopCame.load(); }

// A stop that came meanwhile ends the process as Ctrl-C does.
void releaseStops(const HeldStops&) {
  ::SetConsoleCtrlHandler(heldStop, FALSE);
  if (stopCame.load()) {
    putConsoleBack();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
  }
}

// The command line as typed, in UTF-16, split as the C library splits it.
std::vector<std::string> programArguments(int, char**) {
  int count = 0;
  wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) {
    return arguments;
  }
  try {
    for (int at = 1; at < count; ++at) {
      arguments.push_back(narrowed(wide[at]));
    }
  } catch (...) {
    ::LocalFree(wide);
    throw;
  }
  ::LocalFree(wide);
  return arguments;
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return ::_wfopen(widened(path).c_str(), widened(mode).c_str());
}

std::filesystem::path pathOf(const std::string& path) { return std::filesystem::path(widened(path)); }

namespace {

// The code page the console had before ConsoleText, 0 when it was left as it
// was: the process ends by Ctrl-C or by endNow without running destructors,
// and the console outlives it, so the setting must be reachable from there.
std::atomic<unsigned> consoleBefore{0};

void putConsoleBack() {
  const unsigned before = consoleBefore.exchange(0);
  if (before != 0) {
    ::SetConsoleOutputCP(before);
  }
}

// Called first on Ctrl-C or a closed console, then the system's own handler
// ends the process.
BOOL WINAPI consoleBackOnStop(DWORD) {
  putConsoleBack();
  return FALSE;
}

}  // namespace

// A names file saved by Notepad, in UTF-8, shows right only in a console
// whose output code page is UTF-8; the one the user had is put back.
ConsoleText::ConsoleText() : former(::GetConsoleOutputCP()) {
  if (former != 0 && former != CP_UTF8) {
    consoleBefore.store(former);
    ::SetConsoleCtrlHandler(consoleBackOnStop, TRUE);
    ::SetConsoleOutputCP(CP_UTF8);
  }
}

ConsoleText::~ConsoleText() {
  if (former != 0 && former != CP_UTF8) {
    ::SetConsoleCtrlHandler(consoleBackOnStop, FALSE);
    putConsoleBack();
  }
}

void endNow(int status) {
  putConsoleBack();
  std::_Exit(status);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "WaitOnAddress watches the atomic's own four bytes");

void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
  WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &old, sizeof old, INFINITE);
}

void wakeAll(std::atomic<std::uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace chemins::platform
