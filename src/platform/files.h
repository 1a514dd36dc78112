// Files and folders by their UTF-8 names, for the tools that put files into
// place whole: what is at a path, a folder made, a temporary file made
// exclusively, written through to the disk, linked, moved and removed. Each
// call that fails returns false (or -1) with errno saying why, on Windows as
// close to the POSIX code as the system's own error allows: EEXIST for a name
// taken, EBUSY for a file another program holds open, ENOTSUP for a file
// system without hard links.
#pragma once

#include <cstdio>
#include <string>

namespace chemins::platform {

enum class PathKind { Absent, Folder, Other };

// What a path names, following a link at its end or not; Absent also when it
// cannot be told (errno then says why).
PathKind pathKind(const std::string& path, bool followLink);

bool makeFolder(const std::string& path);

// A new file whose name is `pattern` with its last six X replaced, made so
// that no existing entry is ever opened, with the permissions a new file
// gets; its descriptor, or -1. `pattern` then holds the name.
int createTemporary(std::string& pattern);

// The stream that writes to `fd` from now on, or null (the descriptor is
// then still open).
std::FILE* writingStream(int fd);
void closeDescriptor(int fd);

// Everything written to `fd` on the disk.
bool syncToDisk(int fd);

// A second name for the file `from`.
bool linkFile(const std::string& from, const std::string& to);

// `from` renamed to `to`, which it replaces when `replace` says so; without
// it, an existing `to` is never replaced (EEXIST).
bool moveFile(const std::string& from, const std::string& to, bool replace);

bool removeFile(const std::string& path);

// An exclusive lock on a folder, so that one placement at a time goes on in
// it, taken without waiting: the handle to give back, or -1 with errno
// (EWOULDBLOCK while another holds it, ENOTSUP where the system or the file
// system has no such locks).
int lockFolder(const std::string& folder);
void unlockFolder(int handle);

}  // namespace chemins::platform
