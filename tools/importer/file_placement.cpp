#include "file_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "system_reason.h"

namespace chemins::importer {

namespace {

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

// Writes one file to a fresh temporary file beside its target, with the
// permissions a new file gets.
std::string writeTemporary(Placement& placement, const std::string& folder, const PlannedFile& file) {
  std::string pattern = folder + "/." + file.name + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return reason(placement.target, "impossible d'écrire dans le dossier");
  placement.temporary = pattern;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, static_cast<mode_t>(0666 & ~mask));
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    close(fd);
    return reason(placement.temporary, "écriture impossible");
  }
  const bool written = file.write(stream) && fsync(fd) == 0;
  const int saved = errno;
  const bool closed = std::fclose(stream) == 0;
  errno = written ? errno : saved;
  return written && closed ? std::string() : reason(placement.target, "écriture impossible");
}

// The old file, if any, linked under a temporary name so that it can be put
// back; false when there is one and it cannot be kept, so that it is not
// replaced.
bool keepOld(Placement& placement) {
  const std::string kept = placement.temporary + ".ancien";
  if (link(placement.target.c_str(), kept.c_str()) == 0) {
    placement.kept = kept;
    return true;
  }
  return errno == ENOENT;
}

bool renameInPlace(const Placement& placement, bool replace) {
  if (replace) return rename(placement.temporary.c_str(), placement.target.c_str()) == 0;
  if (renameat2(AT_FDCWD, placement.temporary.c_str(), AT_FDCWD, placement.target.c_str(),
                RENAME_NOREPLACE) == 0) {
    return true;
  }
  // A file system without the no-replace rename: a new link refuses an
  // existing name just as well.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(placement.temporary.c_str(), placement.target.c_str()) != 0) return false;
  unlink(placement.temporary.c_str());
  return true;
}

// Puts back what the renames already replaced, and removes every temporary
// file. An old file that cannot be put back stays under its kept name.
void undo(std::vector<Placement>& placements) {
  for (Placement& placement : placements) {
    if (placement.placed) {
      if (placement.kept.empty()) {
        unlink(placement.target.c_str());
      } else if (rename(placement.kept.c_str(), placement.target.c_str()) == 0) {
        placement.kept.clear();
      }
      continue;
    }
    if (!placement.temporary.empty()) unlink(placement.temporary.c_str());
    if (!placement.kept.empty()) unlink(placement.kept.c_str());
  }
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

std::string renameAll(std::vector<Placement>& placements, bool replace) {
  for (Placement& placement : placements) {
    if ((replace && !keepOld(placement)) || !renameInPlace(placement, replace)) {
      const std::string why = errno == EEXIST ? placement.target + " existe déjà : --force pour le remplacer"
                                              : reason(placement.target, "impossible de le mettre en place");
      undo(placements);
      return why;
    }
    placement.placed = true;
  }
  for (Placement& placement : placements) {
    if (!placement.kept.empty()) unlink(placement.kept.c_str());
  }
  return {};
}

}  // namespace

std::string placeFiles(const std::string& folder, const std::vector<PlannedFile>& files, bool replace) {
  std::string problem = ensureFolder(folder);
  std::vector<Placement> placements;
  for (const PlannedFile& file : files) placements.push_back({folder + "/" + file.name, {}, {}, false});
  if (problem.empty() && !replace) problem = refuseExisting(placements);
  // A shortage while a file is written or a name made leaves nothing behind:
  // what was placed is put back, the temporary files go, and the shortage is
  // the caller's to report.
  try {
    for (std::size_t k = 0; k < files.size() && problem.empty(); ++k) {
      problem = writeTemporary(placements[k], folder, files[k]);
    }
    if (!problem.empty()) {
      undo(placements);
      return problem;
    }
    return renameAll(placements, replace);
  } catch (const std::bad_alloc&) {
    undo(placements);
    throw;
  }
}

}  // namespace chemins::importer
