#include "file_placement.h"

#include <cerrno>
#include <new>

#include "platform/files.h"
#include "system_reason.h"

namespace chemins::importer {

namespace {

struct Placement {
  std::string target;
  std::string temporary;
  std::string kept;         // the old file under a temporary name, when there was one
  bool movedAside = false;  // kept by its name alone, on a file system without links
  bool placed = false;
};

std::string reason(const std::string& path, const char* what) {
  return path + " : " + what + " (" + companion::systemReason(errno) + ")";
}

std::string ensureFolder(const std::string& folder) {
  const platform::PathKind kind = platform::pathKind(folder, true);
  if (kind != platform::PathKind::Absent) {
    return kind == platform::PathKind::Folder ? std::string() : folder + " : n'est pas un dossier";
  }
  return platform::makeFolder(folder) ? std::string() : reason(folder, "impossible de créer le dossier");
}

// Writes one file to a fresh temporary file beside its target, with the
// permissions a new file gets.
std::string writeTemporary(Placement& placement, const std::string& folder, const PlannedFile& file) {
  std::string pattern = folder + "/." + file.name + ".XXXXXX";
  const int fd = platform::createTemporary(pattern);
  if (fd < 0) return reason(placement.target, "impossible d'écrire dans le dossier");
  placement.temporary = pattern;
  std::FILE* stream = platform::writingStream(fd);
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
bool keepOld(Placement& placement) {
  const std::string kept = placement.temporary + ".ancien";
  if (platform::linkFile(placement.target, kept)) {
    placement.kept = kept;
    return true;
  }
  if (errno == ENOTSUP && platform::moveFile(placement.target, kept, false)) {
    placement.kept = kept;
    placement.movedAside = true;
    return true;
  }
  return errno == ENOENT;
}

bool renameInPlace(const Placement& placement, bool replace) {
  return platform::moveFile(placement.temporary, placement.target, replace);
}

// Puts back what the renames already replaced, and removes every temporary
// file. An old file that cannot be put back stays under its kept name.
void undo(std::vector<Placement>& placements) {
  for (Placement& placement : placements) {
    if (placement.placed) {
      if (placement.kept.empty()) {
        platform::removeFile(placement.target);
      } else if (platform::moveFile(placement.kept, placement.target, true)) {
        placement.kept.clear();
      }
      continue;
    }
    if (!placement.temporary.empty()) platform::removeFile(placement.temporary);
    if (placement.movedAside) {
      platform::moveFile(placement.kept, placement.target, false);
    } else if (!placement.kept.empty()) {
      platform::removeFile(placement.kept);
    }
  }
}

std::string refuseExisting(const std::vector<Placement>& placements) {
  for (const Placement& placement : placements) {
    if (platform::pathKind(placement.target, false) != platform::PathKind::Absent) {
      return placement.target + " existe déjà : --force pour le remplacer";
    }
  }
  return {};
}

std::string renameAll(std::vector<Placement>& placements, bool replace) {
  for (Placement& placement : placements) {
    if ((replace && !keepOld(placement)) || !renameInPlace(placement, replace)) {
      const std::string why =
          errno == EEXIST ? placement.target + " existe déjà : --force pour le remplacer"
          : errno == EBUSY
              ? placement.target + " est ouvert dans un autre programme : fermez-le, puis recommencez"
              : reason(placement.target, "impossible de le mettre en place");
      undo(placements);
      return why;
    }
    placement.placed = true;
  }
  for (Placement& placement : placements) {
    if (!placement.kept.empty()) platform::removeFile(placement.kept);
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
