// Files put into a folder whole or not at all.
//
// Each file is written to a temporary file of its own in the destination
// folder (made with O_EXCL, so no link is ever followed into a file that is
// then truncated), and only once every one of them is written and closed are
// they renamed into place. Without `replace`, an existing entry of that name
// (a file, a link, anything) stops everything before a byte is written, and
// the renames themselves refuse to replace one that appeared since. With
// `replace`, the old files are kept under a temporary name until the last
// rename has gone through, so that a failure halfway puts them back. On any
// failure, the temporary files are removed and nothing else is touched.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace chemins::importer {

struct PlannedFile {
  std::string name;                       // within the folder
  std::function<bool(std::FILE*)> write;  // false when a write failed
};

// The reason nothing was placed, or empty once every file is in place. A
// missing folder is made (its parent must exist).
std::string placeFiles(const std::string& folder, const std::vector<PlannedFile>& files, bool replace);

}  // namespace chemins::importer
