// The file operations of files.h on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files.h"

namespace chemins::platform {

PathKind pathKind(const std::string& path, bool followLink) {
  struct stat status {};
  const int found = followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  return found != 0 ? PathKind::Absent : S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

// mkstemp makes the file for its owner alone: it is given what the umask
// leaves of 0666, as any new file.
int createTemporary(std::string& pattern) {
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
  }
  return fd;
}

std::FILE* writingStream(int fd) { return ::fdopen(fd, "wb"); }

void closeDescriptor(int fd) { ::close(fd); }

bool syncToDisk(int fd) { return ::fsync(fd) == 0; }

bool linkFile(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

bool moveFile(const std::string& from, const std::string& to, bool replace) {
  if (replace) {
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
#endif
  // A file system without the no-replace rename: a new link refuses an
  // existing name just as well.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// flock on the folder itself: no file is made for the lock, and the lock goes
// with the process, however it ends.
int lockFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    return fd;
  }
  const int error = errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? ENOTSUP : errno;
  ::close(fd);
  errno = error;
  return -1;
}

void unlockFolder(int handle) { ::close(handle); }

}  // namespace chemins::platform
