// The printer of a search: one edge text per selected edge, one line feed per
// layer, and the message of a search that cannot reach the last point. A
// Printer is a value of its own: the Output it writes into, the form of its
// edges, the names it reads and the point numbers of the last edge; the
// program builds one over its run's Output, a tool over an Output of its own.
// Both edge forms and the end messages are formatted here and nowhere else.
//
// An edge text is "Point <source> => Point <destination>" followed by two tabs
// in the numbered form, "<source name> => <destination name>" and two tabs in
// the named form, and nothing in the silent form. Point numbers are the
// 0-based indices plus 1, in plain decimal. The printer asks the search to
// stop at the end of a layer once its output is lost.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "decimal_text.h"
#include "layered_search.h"
#include "names_file.h"
#include "output.h"
#include "run_state.h"

namespace chemins {

enum class EdgeForm : std::uint8_t { Numbered, Named, Silent };

// The form the second answer asks for, as typed: 0 by number, 1 by name, any
// other value no edge text at all (the line feeds and messages still print).
constexpr EdgeForm edgeFormOf(std::int32_t namesAnswer) {
  return namesAnswer == 0 ? EdgeForm::Numbered : namesAnswer == 1 ? EdgeForm::Named : EdgeForm::Silent;
}

// The text of a numbered edge after its source, " => Point <destination>"
// and the two tabs, kept for the edges that follow into the same point (a
// layer's edges come grouped by destination); `destination` is the point
// number of the last edge, 0 before the first. It fills `length` bytes of
// `bytes`, 0 while it is not kept, and is stored whole, the bytes past it
// then replaced.
struct EdgeTail {
  char bytes[32] = {};
  std::uint32_t destination = 0;
  std::uint32_t length = 0;
};

// The text "Point <number>" of each source numbered 1 to `count`, made at
// its first edge and kept, since a layer's sources come back for every
// destination: 16 bytes a source, the text first and its length in the last
// byte, 0 until it is made (the bytes come zeroed from the system, which
// gives its pages only once they are written). `count` is 0 when the bytes
// could not be had, and every source's text is then made at each edge.
struct SourceTexts {
  SystemBytes bytes;
  std::uint32_t count = 0;
};

// The most sources SourceTexts keeps (16 MiB), those above are made at each
// edge: it keeps every source of any matrix small enough to be searched.
constexpr std::uint32_t kMostSourceTexts = std::uint32_t{1} << 20;

// Room for the sources numbered 1 to `count` (at most kMostSourceTexts).
inline SourceTexts sourceTextsOf(std::uint32_t count) {
  SystemBytes bytes(static_cast<char*>(count != 0 ? std::calloc(count, 16) : nullptr));
  const std::uint32_t kept = bytes ? count : 0;
  return {std::move(bytes), kept};
}

// `out` has a buffer (capacity kOutputBytes) and outlives the printer;
// `names` is read by the named form only; `points` is the size the end
// messages name, and the numbered form keeps the texts of sources up to it.
// The two runs keep the last numbered edge's point numbers, from which the
// next one's are had (see decimal_text.h).
struct Printer {
  Output* out = nullptr;
  EdgeForm form = EdgeForm::Numbered;
  NameRecords names;
  std::int32_t points = 0;
  DecimalRun lastSource;
  DecimalRun lastDestination;
  EdgeTail tail;
  SourceTexts sources;
};

// A printer of `form` into `out`, with no edge printed yet.
inline Printer printerOf(Output& out, EdgeForm form, NameRecords names = {}, std::int32_t points = 0) {
  const auto kept = form == EdgeForm::Numbered && points > 0
                        ? std::min(static_cast<std::uint32_t>(points), kMostSourceTexts)
                        : 0;
  return {&out, form, names, points, {}, {}, {}, sourceTextsOf(kept)};
}

// The printer as the sink of a search, its context pointing at `printer`.
// The edge's form is chosen here, once, instead of at every edge.
SearchSink printerSink(Printer& printer);

// The name of `point` into the printer's output, as the named form prints it.
void printName(Printer& printer, std::int32_t point);

// The options of the run's search: its kernel, its threads (usableThreads,
// unless the state names a number) and the work that has a layer shared.
SearchOptions searchOptions(const RunState& state);

// The search on the usable matrix of `state`, printed in `form` into the
// run's Output with its names, as the program prints it.
SearchEnd printSearch(RunState& state, EdgeForm form);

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
