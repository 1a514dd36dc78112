#include "names_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace chemins {

namespace {

constexpr std::size_t kNamesChunk = std::size_t{1} << 20;

// The farthest byte a read can touch: the last record's start, its
// nameWidth + 1 characters, and one more byte to see whether a final carriage
// return is followed by a line feed.
std::uint64_t reachableBytes(const RunState& state) {
  const auto pitch = static_cast<std::uint64_t>(state.nameWidth) + 3;
  const auto lastRecord = static_cast<std::uint64_t>(state.size - 1);
  return pitch * lastRecord + static_cast<std::uint64_t>(state.nameWidth) + 2;
}

void printName(RunState& state) {
  char* name = state.storage.nameBuffer;
  writeBytes(state.out, name, strnlen(name, sizeof state.storage.nameBuffer));
  name[0] = '\0';
}

}  // namespace

void loadNames(RunState& state) {
  NamesFile& names = state.namesFile;
  names.bytes.clear();
  if (!names.stream || !nameWidthUsable(state.nameWidth) || state.size < 1) {
    return;
  }
  const std::uint64_t wanted = reachableBytes(state);
  std::uint64_t have = 0;
  while (have < wanted) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(kNamesChunk, wanted - have));
    names.bytes.resize(static_cast<std::size_t>(have) + step);
    const std::size_t got = std::fread(names.bytes.data() + have, 1, step, names.stream.get());
    have += got;
    if (got < step) {
      break;
    }
  }
  names.bytes.resize(static_cast<std::size_t>(have));
}

void readName(RunState& state, std::int32_t point) {
  const std::vector<char>& bytes = state.namesFile.bytes;
  if (!nameWidthUsable(state.nameWidth) || point < 0) {
    return;
  }
  const std::uint64_t start =
      (static_cast<std::uint64_t>(state.nameWidth) + 3) * static_cast<std::uint64_t>(point);
  if (start >= bytes.size()) {
    return;
  }
  const std::size_t limit = static_cast<std::size_t>(state.nameWidth) + 1;
  char* name = state.storage.nameBuffer;
  std::size_t at = static_cast<std::size_t>(start);
  std::size_t length = 0;
  while (length < limit && at < bytes.size()) {
    char c = bytes[at++];
    if (c == '\r' && at < bytes.size() && bytes[at] == '\n') {
      c = bytes[at++];
    }
    name[length++] = c;
    if (c == '\n') {
      break;
    }
  }
  name[length] = '\0';
}

void reportNamedEdge(RunState& state, std::int32_t source, std::int32_t destination) {
  readName(state, source);
  printName(state);
  writeText(state.out, " => ");
  readName(state, destination);
  printName(state);
  writeText(state.out, "\t\t");
}

}  // namespace chemins
