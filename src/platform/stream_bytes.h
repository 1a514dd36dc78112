// The next byte of a stream that one thread alone reads, taken without the
// stream's lock: the readers that go through a whole file byte by byte would
// otherwise take and give back the lock once per byte.
#pragma once

#include <cstdio>

namespace chemins::platform {

inline int unlockedByte(std::FILE* stream) {
#if defined(_WIN32)
  return _getc_nolock(stream);
#else
  return getc_unlocked(stream);
#endif
}

}  // namespace chemins::platform
