#include "names_file.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <string_view>

// Names are copied inline, with the steps every processor of the build has.
#include "simd/build_steps.h"

namespace chemins {

namespace {

constexpr std::size_t kNamesChunk = std::size_t{64} << 10;

constexpr std::size_t kNoZero = std::size_t(-1);

struct Folded {
  std::size_t length;   // characters copied
  std::size_t printed;  // up to the first zero byte, as "%s" prints them
};

// One bounded line read from `record` into `name`, which has `room` bytes: at
// most `limit` characters, a CR LF read as one LF, ending after a LF, which is
// kept.
Folded foldName(const char* record, std::size_t available, std::size_t limit, char* name, std::size_t room) {
  std::size_t at = copyPlain<BuildSteps>(record, available, limit, name, room);
  std::size_t length = at;
  std::size_t firstZero = kNoZero;
  while (length < limit && at < available) {
    char c = record[at++];
    if (c == '\r' && at < available && record[at] == '\n') {
      c = record[at++];
    }
    if (c == '\0' && firstZero == kNoZero) {
      firstZero = length;
    }
    name[length++] = c;
    if (c == '\n') {
      break;
    }
  }
  return {length, firstZero == kNoZero ? length : firstZero};
}

// The loaded bytes from the record of `point` on; false when the record lies at
// or beyond the end of the file, or the width is out of range.
bool findRecord(const NameRecords& names, std::int32_t point, const char*& record, std::size_t& available) {
  if (!hasRecord(names, point)) {
    return false;
  }
  const std::uint64_t start = recordStart(names.width, point);
  record = names.bytes.data() + start;
  available = names.bytes.size() - static_cast<std::size_t>(start);
  return true;
}

// The bytes grow with what the file holds, not with what the records could
// reach, so that a short file under a huge size costs only its own length.
void appendReachable(NamesFile& names, std::uint64_t wanted) {
  std::vector<char> chunk(kNamesChunk);
  while (names.bytes.size() < wanted) {
    const auto step =
        static_cast<std::size_t>(std::min<std::uint64_t>(kNamesChunk, wanted - names.bytes.size()));
    const std::size_t got = std::fread(chunk.data(), 1, step, names.stream.get());
    names.bytes.insert(names.bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < step) {
      break;
    }
  }
  // A read error part-way would leave the later names empty and the earlier
  // ones shown, with no sign of it: an unreadable file gives no names at all.
  if (std::ferror(names.stream.get()) != 0) {
    std::vector<char>().swap(names.bytes);
  }
}

}  // namespace

bool loadNameRecords(RunState& state) {
  NamesFile& names = state.namesFile;
  names.bytes.clear();
  if (!names.stream || !nameWidthUsable(state.nameWidth) || state.size < 1) {
    return true;
  }
  try {
    appendReachable(names, namesReach(state.size, state.nameWidth));
  } catch (const std::bad_alloc&) {
    std::vector<char>().swap(names.bytes);
    return false;
  }
  return true;
}

std::uint64_t namesReach(std::int32_t size, std::int32_t width) {
  const auto pitch = static_cast<std::uint64_t>(width) + 3;
  return pitch * static_cast<std::uint64_t>(std::max(size - 1, 0)) + static_cast<std::uint64_t>(width) + 2;
}

// What a bounded line read would take from the record, up to its first zero
// byte; the sixteen bytes of slack let copyPlain store whole blocks.
std::size_t nameInto(const NameRecords& names, std::int32_t point, char* name, std::size_t room) {
  const char* record = nullptr;
  std::size_t available = 0;
  if (!findRecord(names, point, record, available)) {
    return 0;
  }
  assert(room >= nameRoom(names.width));
  return foldName(record, available, static_cast<std::size_t>(names.width) + 1, name, room).printed;
}

}  // namespace chemins
