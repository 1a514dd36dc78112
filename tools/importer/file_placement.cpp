#include "file_placement.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

#include "held_signals.h"
#include "platform/files.h"
#include "system_reason.h"

namespace chemins::importer {

namespace {

// How long a placement waits for another one into the same folder to end.
constexpr int kLockTries = 600;
constexpr std::chrono::milliseconds kLockPause{50};

struct Placement {
  std::string target;
  std::string temporary;
  std::string kept;         // the old file under a temporary name, when there was one
  bool movedAside = false;  // kept by its name alone, on a file system without links
  bool placed = false;
};

std::string reason(const std::string& path, const char* what) {
  return path + " : " + what + " (" + file_checks::systemReason(errno) + ")";
}

std::string ensureFolder(const std::string& folder) {
  const platform::PathKind kind = platform::pathKind(folder, true);
  if (kind != platform::PathKind::Absent) {
    return kind == platform::PathKind::Folder ? std::string() : folder + " : n'est pas un dossier";
  }
  return platform::makeFolder(folder) ? std::string() : reason(folder, "impossible de créer le dossier");
}

struct FolderLock {
  int handle = -1;
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (handle >= 0) platform::unlockFolder(handle);
  }
};

// The folder locked against other placements, waiting a while for one that
// is going on. Where there are no such locks, the placement goes without.
std::string lockFolder(const std::string& folder, FolderLock& lock) {
  for (int tries = 0; tries < kLockTries; ++tries) {
    lock.handle = platform::lockFolder(folder);
    if (lock.handle >= 0 || errno == ENOTSUP) return {};
    if (errno != EWOULDBLOCK && errno != EINTR) return reason(folder, "impossible de verrouiller le dossier");
    std::this_thread::sleep_for(kLockPause);
  }
  return folder + " : une autre importation y place ses fichiers depuis plus de 30 s";
}

// Writes one file to a fresh temporary file beside its target, with the
// permissions a new file gets.
std::string writeTemporary(Placement& placement, const std::string& folder, const PlannedFile& file,
                           const PlacementCalls& calls) {
  std::string pattern = folder + "/." + file.name + ".XXXXXX";
  const int fd = platform::createTemporary(pattern);
  if (fd < 0) return reason(placement.target, "impossible d'écrire dans le dossier");
  placement.temporary = pattern;
  std::FILE* stream = calls.stream(fd, calls.context);
  if (stream == nullptr) {
    platform::closeDescriptor(fd);
    return reason(placement.temporary, "écriture impossible");
  }
  const bool written = file.write(stream) && std::fflush(stream) == 0 && platform::syncToDisk(fd);
  const int saved = errno;
  const bool closed = std::fclose(stream) == 0;
  errno = written ? errno : saved;
  return written && closed ? std::string() : reason(placement.target, "écriture impossible");
}

// The old file, if any, linked under a temporary name so that it can be put
// back; false when there is one and it cannot be kept, so that it is not
// replaced. A file system that has no links (FAT on Windows) has it moved
// aside instead, and put back on any failure.
bool keepOld(Placement& placement, const PlacementCalls& calls) {
  const std::string kept = placement.temporary + ".ancien";
  if (calls.link(placement.target, kept, calls.context)) {
    placement.kept = kept;
    return true;
  }
  if (errno == ENOTSUP && calls.move(placement.target, kept, false, calls.context)) {
    placement.kept = kept;
    placement.movedAside = true;
    return true;
  }
  return errno == ENOENT;
}

// A renamed file put back as it was: the old one renamed back, or the new one
// removed when there was none. What stays changed when that fails.
std::string putBack(Placement& placement, const PlacementCalls& calls) {
  if (placement.kept.empty()) {
    return platform::removeFile(placement.target)
               ? std::string()
               : placement.target + " est nouveau (il n'y était pas avant)";
  }
  if (calls.move(placement.kept, placement.target, true, calls.context)) {
    placement.kept.clear();
    return {};
  }
  return placement.target + " est le nouveau, l'ancien est resté sous " + placement.kept;
}

// A file not renamed yet: its temporary file removed, and the old one, when
// it was moved aside, moved back. What stays changed when that fails.
std::string dropUnplaced(Placement& placement, const PlacementCalls& calls) {
  if (!placement.temporary.empty() && !platform::removeFile(placement.temporary) && errno != ENOENT) {
    return "le fichier temporaire " + placement.temporary + " est resté";
  }
  if (placement.movedAside) {
    return calls.move(placement.kept, placement.target, false, calls.context)
               ? std::string()
               : placement.target + " n'est plus là, il est resté sous " + placement.kept;
  }
  if (!placement.kept.empty()) platform::removeFile(placement.kept);
  return {};
}

// Puts back what the renames already replaced and removes every temporary
// file; what could not be undone, file by file, or empty when nothing stays
// changed.
std::string undo(std::vector<Placement>& placements, const PlacementCalls& calls) {
  std::string left;
  std::vector<bool> untouched;
  for (Placement& placement : placements) {
    const std::string changed = placement.placed ? putBack(placement, calls) : dropUnplaced(placement, calls);
    if (!changed.empty()) left += (left.empty() ? "" : " ; ") + changed;
    untouched.push_back(!placement.placed && changed.empty());
  }
  for (std::size_t k = 0; k < placements.size() && !left.empty(); ++k) {
    if (untouched[k]) left += " ; " + placements[k].target + " n'a pas changé";
  }
  return left;
}

std::string refuseExisting(const std::vector<Placement>& placements) {
  for (const Placement& placement : placements) {
    if (platform::pathKind(placement.target, false) != platform::PathKind::Absent) {
      return placement.target + " existe déjà : --force pour le remplacer";
    }
  }
  return {};
}

// Every file renamed into place, one right after the other; an interruption
// that came while they were written stops them all before the first.
Placed renameAll(std::vector<Placement>& placements, bool replace, const PlacementCalls& calls) {
  if (file_checks::signalPending()) return {"importation interrompue", undo(placements, calls)};
  for (Placement& placement : placements) {
    if ((replace && !keepOld(placement, calls)) ||
        !calls.move(placement.temporary, placement.target, replace, calls.context)) {
      const std::string why =
          errno == EEXIST ? placement.target + " existe déjà : --force pour le remplacer"
          : errno == EBUSY
              ? placement.target + " est ouvert dans un autre programme : fermez-le, puis recommencez"
              : reason(placement.target, "impossible de le mettre en place");
      return {why, undo(placements, calls)};
    }
    placement.placed = true;
  }
  for (Placement& placement : placements) {
    if (!placement.kept.empty()) platform::removeFile(placement.kept);
  }
  return {};
}

bool platformLink(const std::string& from, const std::string& to, void*) {
  return platform::linkFile(from, to);
}

bool platformMove(const std::string& from, const std::string& to, bool replace, void*) {
  return platform::moveFile(from, to, replace);
}

std::FILE* platformStream(int fd, void*) { return platform::writingStream(fd); }

// The temporary files written one after the other, the next one not begun
// once a signal to stop has come.
std::string writeAll(std::vector<Placement>& placements, const std::string& folder,
                     const std::vector<PlannedFile>& files, const PlacementCalls& calls) {
  std::string problem;
  for (std::size_t k = 0; k < files.size() && problem.empty() && !file_checks::signalPending(); ++k) {
    problem = writeTemporary(placements[k], folder, files[k], calls);
  }
  return problem;
}

}  // namespace

PlacementCalls systemPlacementCalls() { return {platformLink, platformMove, platformStream, nullptr}; }

Placed placeFiles(const std::string& folder, const std::vector<PlannedFile>& files, bool replace,
                  const PlacementCalls& calls) {
  Placed result{ensureFolder(folder), {}};
  FolderLock lock;
  if (result.problem.empty()) result.problem = lockFolder(folder, lock);
  std::vector<Placement> placements;
  for (const PlannedFile& file : files)
    placements.push_back({folder + "/" + file.name, {}, {}, false, false});
  if (result.problem.empty() && !replace) result.problem = refuseExisting(placements);
  if (!result.problem.empty()) return result;
  const file_checks::SignalHold held;
  // A shortage while a file is written or a name made leaves nothing behind:
  // what was placed is put back, the temporary files go, and the shortage is
  // the caller's to report.
  try {
    result.problem = writeAll(placements, folder, files, calls);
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
