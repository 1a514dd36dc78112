// The text of the search: one edge text per selected edge, one line feed per
// layer, and the messages that end a search early. This module owns the
// formatting; everything goes into the run's buffered Output.
//
// An edge text is "Point <source> => Point <destination>" followed by two tabs
// when the second answer is 0, the named form when it is 1, and nothing for
// any other answer. Point numbers are the 0-based indices plus 1, in plain
// decimal.
#pragma once

#include <cstdint>

#include "run_state.h"

namespace chemins {

void reportEdge(RunState& state, std::int32_t source, std::int32_t destination);

void endLayer(RunState& state);

// "Point N inaccessible depuis le point 1": no walk leads to the last point.
void reportUnreachable(RunState& state);

// "Point N jamais atteint, compte toujours nul": a walk exists, but the counts
// can never make the last point's count nonzero.
void reportNeverReached(RunState& state);

// Writes the decimal digits of `value` at `text`; returns how many.
std::size_t formatDecimal(std::uint32_t value, char* text);

}  // namespace chemins
