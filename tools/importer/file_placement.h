// Files put into a folder whole or not at all.
//
// Each file is written to a temporary file of its own in the destination
// folder (made with O_EXCL, so no link is ever followed into a file that is
// then truncated), and only once every one of them is written and closed are
// they renamed into place. Without `replace`, an existing entry of that name
// (a file, a link, anything) stops everything before a byte is written, and
// the renames themselves refuse to replace one that appeared since. With
// `replace`, the old files are kept under a temporary name until the last
// rename has gone through, so that a failure halfway puts them back.
//
// Invariants:
// - One placement at a time per folder: an exclusive lock on the folder
//   itself is held from the first check to the last rename, so two imports
//   into one folder never leave the files of one beside those of the other.
//   No file is made for the lock.
// - SIGINT, SIGTERM and SIGHUP are held back while the temporary files exist:
//   one that comes during the writing stops it after the file being written,
//   the temporary files are removed, and the signal then ends the process;
//   once the renames have begun, they all go through first. Only SIGKILL
//   between two renames can split a pair.
// - On a failure, the temporary files are removed and what was renamed put
//   back; when the system refuses that too, the result says which file is
//   new and where the old one stayed, never that nothing changed.
// - The new files get 0666 less the umask, as any file the user creates.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace chemins::importer {

struct PlannedFile {
  std::string name;                       // within the folder
  std::function<bool(std::FILE*)> write;  // false when a write failed
};

// The calls through which the files are written and put in place: the
// platform's, unless a test makes one of them fail. Each answers as the
// platform's does (false, or null, with errno saying why).
struct PlacementCalls {
  bool (*link)(const std::string& from, const std::string& to, void* context);
  bool (*move)(const std::string& from, const std::string& to, bool replace, void* context);
  std::FILE* (*stream)(int fd, void* context);  // the stream that writes to fd
  void* context = nullptr;
};

PlacementCalls systemPlacementCalls();

struct Placed {
  std::string problem;  // empty once every file is in place
  std::string changed;  // after a failure, what was left changed and where; empty when nothing was
};

// A missing folder is made (its parent must exist).
Placed placeFiles(const std::string& folder, const std::vector<PlannedFile>& files, bool replace,
                  const PlacementCalls& calls = systemPlacementCalls());

}  // namespace chemins::importer
