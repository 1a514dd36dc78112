// Names of points, read from the fixed-pitch records of texte.txt.
//
// The record of point index k begins at byte (nameWidth + 3) * k, computed in
// 64 bits. Its name is what a bounded line read takes from there: at most
// nameWidth + 1 characters, ending early after a line feed, which belongs to
// the name. Characters are counted after folding: a carriage return directly
// followed by a line feed reads as one line feed, on every platform, while
// offsets still count bytes of the file. A lone carriage return stays.
//
// Only the bytes that some record can reach are ever loaded, so a huge names
// file costs no more than a small one. A width outside 0 .. 998, or a file
// that could not be opened or read, gives empty names. A name ends at its
// first zero byte, where a C string printer stops, and a record that yields
// nothing is an empty name. There is one lookup, nameInto: the printer's
// named form prints through it and the tools take names from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "run_state.h"

namespace chemins {

constexpr bool nameWidthUsable(std::int32_t width) { return width >= 0 && width <= 998; }

// How many bytes from the start of the file the records of `size` points can
// reach with a usable `width`: the last record's start, its width + 1
// characters, and one more byte to see whether a final carriage return is
// followed by a line feed.
std::uint64_t namesReach(std::int32_t size, std::int32_t width);

// Loads from state.namesFile.stream the bytes the records of state.size
// points can reach. Called once, before the first name is needed. False when
// the memory for them could not be had; the names are then empty.
bool loadNameRecords(RunState& state);

// The names as the lookup reads them: the loaded bytes and the width of the
// records. A view: valid while the bytes it was taken from are unchanged.
struct NameRecords {
  std::span<const char> bytes;
  std::int32_t width = -1;
};

inline NameRecords namesOf(const RunState& state) { return {state.namesFile.bytes, state.nameWidth}; }

// The room nameInto needs with this width: the longest name and sixteen bytes
// that it may write past the name; 0 for a width that gives empty names.
constexpr std::size_t nameRoom(std::int32_t width) {
  return nameWidthUsable(width) ? static_cast<std::size_t>(width) + 1 + 16 : 0;
}

// Where the record of `point` begins in the file.
constexpr std::uint64_t recordStart(std::int32_t width, std::int32_t point) {
  return (static_cast<std::uint64_t>(width) + 3) * static_cast<std::uint64_t>(point);
}

// Whether the record of `point` begins within the loaded bytes (with a
// usable width): a point without one has an empty name.
inline bool hasRecord(const NameRecords& names, std::int32_t point) {
  return nameWidthUsable(names.width) && point >= 0 && recordStart(names.width, point) < names.bytes.size();
}

// Writes the name of `point` at `name`, which has `room` bytes, at least
// nameRoom(names.width), straight from the loaded bytes; returns its length,
// 0 when the record lies at or beyond the end of the file.
std::size_t nameInto(const NameRecords& names, std::int32_t point, char* name, std::size_t room);

}  // namespace chemins
