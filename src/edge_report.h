// The program's printer of a search: one edge text per selected edge, one
// line feed per layer, and the message of a search that cannot reach the last
// point. This module writes the numbered edge text, the line feeds and the
// messages; the named edge text is names_file.h's (reportNamedEdge), which
// this module calls. Everything goes into the run's buffered Output.
//
// An edge text is "Point <source> => Point <destination>" followed by two tabs
// when the second answer is 0, the named form when it is 1, and nothing for
// any other answer. Point numbers are the 0-based indices plus 1, in plain
// decimal. The printer asks the search to stop at the end of a layer once the
// output is lost.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layered_search.h"
#include "run_state.h"

namespace chemins {

// The printer of `state` as the sink of a search: the edge texts of its
// second answer, the line feeds, the final messages.
SearchSink printerSink(RunState& state);

// The options of the run's search: its kernel, its threads (usableThreads,
// unless the state names a number) and the work that has a layer shared.
SearchOptions searchOptions(const RunState& state);

// The search on the usable matrix of `state`, printed as the program prints it.
SearchEnd printSearch(RunState& state);

void reportEdge(RunState& state, std::int32_t source, std::int32_t destination);

void endLayer(RunState& state);

// The longest message endMessage writes.
constexpr std::size_t kLongestEndMessage = 6 + 10 + 36;

// The message that follows the layers of a search that ended as `kind` with
// `size` points, written at `text` (room for kLongestEndMessage bytes);
// returns its length, 0 when there is none:
// - Unreachable: "Point N inaccessible depuis le point 1", no walk leads to
//   the last point;
// - NeverReached: "Point N jamais atteint, compte toujours nul", a walk
//   exists, but the counts can never make the last point's count nonzero.
std::size_t endMessage(SearchEnd::Kind kind, std::int32_t size, char* text);

}  // namespace chemins
