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
// that could not be opened or read, gives empty names; nothing is ever
// written beyond the 1000 bytes of nameBuffer.
#pragma once

#include <cstdint>

#include "run_state.h"

namespace chemins {

constexpr bool nameWidthUsable(std::int32_t width) { return width >= 0 && width <= 998; }

// Loads from state.namesFile.stream the bytes the records of state.size
// points can reach. Called once, before the first name is needed.
void loadNames(RunState& state);

// Puts the name of `point` into nameBuffer, or leaves nameBuffer as it was when
// the record lies at or beyond the end of the file.
void readName(RunState& state, std::int32_t point);

// "<source name> => <destination name>" and two tabs: each name as readName
// would read it, printed up to its first zero byte, as if nameBuffer were
// emptied after each print. The names go straight from the loaded bytes into
// the output, sparing a copy through nameBuffer, which is left untouched.
void reportNamedEdge(RunState& state, std::int32_t source, std::int32_t destination);

}  // namespace chemins
