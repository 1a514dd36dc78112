#include "drawing_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "held_signals.h"
#include "system_reason.h"

namespace chemins::dessiner {

namespace {

std::string reason(int error) { return file_checks::systemReason(error); }

std::string cannotWrite(const std::string& path, int error) {
  return "impossible d'écrire " + path + " : " + reason(error);
}

std::string toStandardOutput(std::string_view bytes) {
  std::fflush(stdout);
  const int error = writeAll(STDOUT_FILENO, bytes);
  return error == 0 ? std::string() : "écriture impossible sur la sortie standard : " + reason(error);
}

// A device or a pipe is neither created nor truncated: it is opened as it is.
std::string toDevice(const std::string& path, std::string_view bytes) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return cannotWrite(path, errno);
  }
  int error = writeAll(descriptor, bytes);
  if (::close(descriptor) != 0 && error == 0) {
    error = errno;
  }
  return error == 0 ? std::string() : cannotWrite(path, error);
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The descriptor of this process, open for writing, on the file `status`
// describes; -1 when there is none. A path such as /dev/stdout or
// /proc/self/fd/N names such a file, and so does any path to a file the
// shell opened for the process: what it holds (a log appended to, say) must
// be written after, never replaced.
int ownDescriptorOn(const struct stat& status) {
  const long openMax = ::sysconf(_SC_OPEN_MAX);
  const int last = openMax < 0 || openMax > 65536 ? 65536 : static_cast<int>(openMax);
  for (int descriptor = 0; descriptor < last; ++descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    struct stat open {};
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(descriptor, &open) != 0) {
      continue;
    }
    if (open.st_dev == status.st_dev && open.st_ino == status.st_ino) {
      return descriptor;
    }
  }
  return -1;
}

std::string throughDescriptor(const std::string& path, int descriptor, std::string_view bytes) {
  std::fflush(nullptr);  // what the streams hold goes before the drawing
  const int error = writeAll(descriptor, bytes);
  return error == 0 ? std::string() : cannotWrite(path, error);
}

// Replacing a file is refused where a shell's ">" would refuse to write it,
// and where the new file could not keep its owner: the reason, or empty.
std::string replaceRefusal(const std::string& path, const struct stat& status) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return cannotWrite(path, errno);
  }
  if (status.st_uid != ::geteuid() && ::geteuid() != 0) {
    return "impossible d'écrire " + path +
           " : il est à un autre utilisateur, et le remplacer le lui prendrait";
  }
  return {};
}

// The file a path names once its symbolic links are followed, even a link to
// a file not there yet; the path itself when that cannot be worked out (the
// rename then reports why). As the system does, at most 40 links are followed.
std::filesystem::path finalTarget(const std::string& path) {
  std::error_code error;
  std::filesystem::path target(path);
  for (int links = 0; links < 40 && std::filesystem::is_symlink(target, error); ++links) {
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) {
      break;
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
  return error ? target : resolved;
}

// The temporary file given the replaced file's permissions, owner and group
// (a new file's permissions when there is none), then the drawing, then
// closed; the error number, or 0. Keeping the group is a courtesy the system
// may refuse; the owner is not: replaceRefusal has seen to that.
int fillTemporary(int descriptor, std::string_view bytes, const struct stat* replaced) {
  const mode_t mode = replaced == nullptr ? newFileMode() : replaced->st_mode & 07777;
  int error = ::fchmod(descriptor, mode) == 0 ? 0 : errno;
  const bool otherOwner = replaced != nullptr && replaced->st_uid != ::geteuid();
  if (replaced != nullptr && (otherOwner || replaced->st_gid != ::getegid()) &&
      ::fchown(descriptor, replaced->st_uid, replaced->st_gid) != 0 && otherOwner && error == 0) {
    error = errno;
  }
  error = error != 0 ? error : writeAll(descriptor, bytes);
  if (::close(descriptor) != 0 && error == 0) {
    error = errno;
  }
  // Interrupted, the tool leaves the destination as it was.
  return error == 0 && file_checks::signalPending() ? EINTR : error;
}

// The drawing in a new temporary file beside the target, then renamed over
// it; on any failure the temporary file alone is removed. The signals that
// stop the tool wait while the temporary file exists.
std::string toRegularFile(const std::string& path, std::string_view bytes, const struct stat* replaced) {
  const std::filesystem::path target = finalTarget(path);
  const std::string refusal = replaced == nullptr ? std::string() : replaceRefusal(path, *replaced);
  if (!refusal.empty()) {
    return refusal;
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const std::string name = (folder / ".chemins-dessiner-XXXXXX").string();
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  int error = 0;
  {
    const file_checks::SignalHold held;
    const int descriptor = ::mkstemp(pattern.data());
    error = descriptor < 0 ? errno : fillTemporary(descriptor, bytes, replaced);
    if (error == 0 && ::rename(pattern.data(), target.c_str()) != 0) {
      error = errno;
    }
    if (error != 0 && descriptor >= 0) {
      ::unlink(pattern.data());
    }
  }
  return error == 0 ? std::string() : cannotWrite(path, error);
}

}  // namespace

int ownDescriptorFor(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? ownDescriptorOn(status) : -1;
}

int writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno != EINTR) {
      return errno;
    }
    if (written == 0) {
      return EIO;
    }
    bytes.remove_prefix(written < 0 ? 0 : static_cast<std::size_t>(written));
  }
  return 0;
}

std::string writeDrawing(const std::string& destination, std::string_view bytes) {
  if (destination == "-") {
    return toStandardOutput(bytes);
  }
  struct stat status {};
  if (::stat(destination.c_str(), &status) != 0) {
    return errno == ENOENT ? toRegularFile(destination, bytes, nullptr) : cannotWrite(destination, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    return cannotWrite(destination, EISDIR);
  }
  const int own = ownDescriptorOn(status);
  if (own >= 0) {
    return throughDescriptor(destination, own, bytes);
  }
  if (!S_ISREG(status.st_mode)) {
    return toDevice(destination, bytes);
  }
  return toRegularFile(destination, bytes, &status);
}

}  // namespace chemins::dessiner
