#include "drawing_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "system_reason.h"

namespace chemins::dessiner {

namespace {

std::string reason(int error) { return companion::systemReason(error); }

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

// The drawing in a new temporary file beside the target, then renamed over
// it; on any failure the temporary file alone is removed.
std::string toRegularFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::filesystem::path target = finalTarget(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string name = (folder / ".chemins-dessiner-XXXXXX").string();
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) {
    return cannotWrite(path, errno);
  }
  name = pattern.data();
  int error = ::fchmod(descriptor, mode) == 0 ? 0 : errno;
  error = error != 0 ? error : writeAll(descriptor, bytes);
  if (::close(descriptor) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && ::rename(name.c_str(), target.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(name.c_str());
    return cannotWrite(path, error);
  }
  return {};
}

}  // namespace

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
    return errno == ENOENT ? toRegularFile(destination, bytes, newFileMode())
                           : cannotWrite(destination, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    return cannotWrite(destination, EISDIR);
  }
  if (!S_ISREG(status.st_mode)) {
    return toDevice(destination, bytes);
  }
  return toRegularFile(destination, bytes, status.st_mode & 07777);
}

}  // namespace chemins::dessiner
