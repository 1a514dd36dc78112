// Puts a finished drawing at its destination without ever harming what is
// there: a regular file (or a path not there yet) gets the whole drawing or
// stays exactly as it was; a device, a pipe, "-" (standard output) or a file
// the process already has open for writing is written directly.
//
// Invariants:
// - Nothing but the tool's own temporary file is ever created, truncated or
//   removed. The temporary file sits in the destination's folder, so that the
//   rename that puts it in place is atomic; a symbolic link is followed, so
//   the file it points to is replaced and the link itself stays.
// - A replaced file keeps its permissions; a new one gets 0666 less the umask,
//   as any file the user creates.
// - A write error is a value: the reason, with the system's words.
#pragma once

#include <string>
#include <string_view>

namespace chemins::dessiner {

// Every byte to an open descriptor, across short writes and interruptions;
// the error number, or 0.
int writeAll(int descriptor, std::string_view bytes);

// The descriptor of this process, open for writing, on the file `path` names
// (/dev/stdout, /proc/self/fd/N, or a file the shell opened for it); -1 when
// there is none. Such a file is written through that descriptor, in place.
int ownDescriptorFor(const std::string& path);

// Empty once `bytes` are all at `destination`; otherwise what went wrong, as
// "impossible d'écrire PATH : REASON" (or about the standard output for "-").
std::string writeDrawing(const std::string& destination, std::string_view bytes);

}  // namespace chemins::dessiner
