#include "file_placement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

#include "held_signals.h"
#include "system_reason.h"

namespace chemins::importer {

namespace {

// How long a placement waits for another one into the same folder to end.
constexpr int kLockTries = 600;
constexpr std::chrono::milliseconds kLockPause{50};
constexpr std::size_t kStreamBuffer = std::size_t{1} << 16;

struct Placement {
  std::string target;
  std::string temporary;
  std::string kept;  // the old file under a temporary name, when there was one
  bool placed = false;
};

std::string reason(const std::string& path, const char* what) {
  return path + " : " + what + " (" + companion::systemReason(errno) + ")";
}

std::string ensureFolder(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode) ? std::string() : folder + " : n'est pas un dossier";
  }
  return mkdir(folder.c_str(), 0777) == 0 ? std::string() : reason(folder, "impossible de créer le dossier");
}

struct FolderLock {
  int fd = -1;
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd >= 0) close(fd);
  }
};

// The folder locked against other placements, waiting a while for one that
// is going on. A file system that has no such locks places without one.
std::string lockFolder(const std::string& folder, FolderLock& lock) {
  lock.fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock.fd < 0) return reason(folder, "impossible d'ouvrir le dossier");
  for (int tries = 0; tries < kLockTries; ++tries) {
    if (flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return {};
    if (errno != EWOULDBLOCK && errno != EINTR) return reason(folder, "impossible de verrouiller le dossier");
    std::this_thread::sleep_for(kLockPause);
  }
  return folder + " : une autre importation y place ses fichiers depuis plus de 30 s";
}

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// A temporary file as a stream, its bytes going out through the placement's
// write call. A signal held back fails the next write, so that a long file
// is cut short at once.
struct Sink {
  int fd;
  const PlacementCalls* calls;
};

ssize_t sinkWrite(void* cookie, const char* bytes, std::size_t length) {
  const Sink& sink = *static_cast<const Sink*>(cookie);
  for (std::size_t done = 0; done < length;) {
    if (companion::signalPending()) {
      errno = EINTR;
      return -1;
    }
    const long wrote = sink.calls->write(sink.fd, bytes + done, length - done, sink.calls->context);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      errno = wrote == 0 ? EIO : errno;
      return -1;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return static_cast<ssize_t>(length);
}

int sinkClose(void*) { return 0; }

// Writes one file to a fresh temporary file beside its target, with the
// permissions a new file gets, and flushes it to the disk.
std::string writeTemporary(Placement& placement, const std::string& folder, const PlannedFile& file,
                           const PlacementCalls& calls) {
  std::string pattern = folder + "/." + file.name + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return reason(placement.target, "impossible d'écrire dans le dossier");
  placement.temporary = pattern;
  Sink sink{fd, &calls};
  std::FILE* stream = fchmod(fd, newFileMode()) == 0
                          ? fopencookie(&sink, "wb", {nullptr, sinkWrite, nullptr, sinkClose})
                          : nullptr;
  errno = 0;
  const bool written =
      stream != nullptr && setvbuf(stream, nullptr, _IOFBF, kStreamBuffer) == 0 && file.write(stream);
  int error = written ? 0 : (errno != 0 ? errno : EIO);
  if (stream != nullptr && std::fclose(stream) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && fsync(fd) != 0) error = errno;
  close(fd);
  errno = error;
  return error == 0 ? std::string() : reason(placement.target, "écriture impossible");
}

// The old file, if any, linked under a temporary name so that it can be put
// back; false when there is one and it cannot be kept, so that it is not
// replaced.
bool keepOld(Placement& placement, const PlacementCalls& calls) {
  const std::string kept = placement.temporary + ".ancien";
  if (calls.link(placement.target.c_str(), kept.c_str(), calls.context) == 0) {
    placement.kept = kept;
    return true;
  }
  return errno == ENOENT;
}

// A renamed file put back as it was: the old one renamed back, or the new one
// removed when there was none. What stays changed when that fails.
std::string putBack(Placement& placement, const PlacementCalls& calls) {
  if (placement.kept.empty()) {
    return unlink(placement.target.c_str()) == 0 ? std::string()
                                                 : placement.target + " est nouveau (il n'y était pas avant)";
  }
  if (calls.rename(placement.kept.c_str(), placement.target.c_str(), false, calls.context) == 0) {
    placement.kept.clear();
    return {};
  }
  return placement.target + " est le nouveau, l'ancien est resté sous " + placement.kept;
}

// Puts back what the renames already replaced and removes every temporary
// file; what could not be undone, file by file, or empty when nothing stays
// changed.
std::string undo(std::vector<Placement>& placements, const PlacementCalls& calls) {
  std::string left;
  const auto note = [&left](const std::string& what) { left += (left.empty() ? "" : " ; ") + what; };
  for (Placement& placement : placements) {
    if (placement.placed) {
      if (const std::string changed = putBack(placement, calls); !changed.empty()) note(changed);
      continue;
    }
    if (!placement.temporary.empty() && unlink(placement.temporary.c_str()) != 0 && errno != ENOENT) {
      note("le fichier temporaire " + placement.temporary + " est resté");
    }
    if (!placement.kept.empty()) unlink(placement.kept.c_str());
  }
  if (left.empty()) return left;
  for (const Placement& placement : placements) {
    if (!placement.placed) note(placement.target + " n'a pas changé");
  }
  return left;
}

std::string refuseExisting(const std::vector<Placement>& placements) {
  for (const Placement& placement : placements) {
    struct stat status {};
    if (lstat(placement.target.c_str(), &status) == 0) {
      return placement.target + " existe déjà : --force pour le remplacer";
    }
  }
  return {};
}

// Every file renamed into place, one right after the other; an interruption
// that came while they were written stops them all before the first.
Placed renameAll(std::vector<Placement>& placements, bool replace, const PlacementCalls& calls) {
  if (companion::signalPending()) return {"importation interrompue", undo(placements, calls)};
  for (Placement& placement : placements) {
    if ((replace && !keepOld(placement, calls)) ||
        calls.rename(placement.temporary.c_str(), placement.target.c_str(), !replace, calls.context) != 0) {
      const std::string why = errno == EEXIST ? placement.target + " existe déjà : --force pour le remplacer"
                                              : reason(placement.target, "impossible de le mettre en place");
      return {why, undo(placements, calls)};
    }
    placement.placed = true;
  }
  for (Placement& placement : placements) {
    if (!placement.kept.empty()) unlink(placement.kept.c_str());
  }
  return {};
}

int systemLink(const char* existing, const char* name, void*) { return link(existing, name); }

// Where the system has no no-replace rename, a new link refuses an existing
// name just as well.
int systemRename(const char* from, const char* to, bool noReplace, void*) {
  if (!noReplace) return rename(from, to);
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

long systemWrite(int fd, const void* bytes, std::size_t length, void*) { return write(fd, bytes, length); }

}  // namespace

PlacementCalls systemPlacementCalls() { return {systemLink, systemRename, systemWrite, nullptr}; }

Placed placeFiles(const std::string& folder, const std::vector<PlannedFile>& files, bool replace,
                  const PlacementCalls& calls) {
  Placed result{ensureFolder(folder), {}};
  FolderLock lock;
  if (result.problem.empty()) result.problem = lockFolder(folder, lock);
  std::vector<Placement> placements;
  for (const PlannedFile& file : files) placements.push_back({folder + "/" + file.name, {}, {}, false});
  if (result.problem.empty() && !replace) result.problem = refuseExisting(placements);
  if (!result.problem.empty()) return result;
  const companion::SignalHold hold;
  // A shortage while a file is written or a name made leaves nothing behind:
  // what was placed is put back, the temporary files go, and the shortage is
  // the caller's to report.
  try {
    for (std::size_t k = 0; k < files.size() && result.problem.empty(); ++k) {
      result.problem = writeTemporary(placements[k], folder, files[k], calls);
    }
    if (!result.problem.empty()) {
      result.changed = undo(placements, calls);
      return result;
    }
    return renameAll(placements, replace, calls);
  } catch (const std::bad_alloc&) {
    undo(placements, calls);
    throw;
  }
}

}  // namespace chemins::importer
