/*
 * Turns the callbacks of a search into text in the run's buffered output. printerSink picks the
 * edge function once from the second answer, and the search then calls it for each edge,
 * printLayerEnd after each layer and printSearchEnd once at the end. Numbered edges are the fast
 * path: they are built in place inside one reservation, with stores of fixed size that overlap.
 * The state passed as the sink's context must outlive the search.
 */
#include "edge_report.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cores.h"
#include "decimal_text.h"
#include "names_file.h"

namespace chemins {

namespace {

constexpr std::string_view kPoint = "Point ";
constexpr std::string_view kArrowPoint = " => Point ";
constexpr std::string_view kEdgeEnd = "\t\t";

char* put(char* text, std::string_view words) {
  std::memcpy(text, words.data(), words.size());
  return text + words.size();
}

// The fixed words of an edge, padded to a whole store each: the store of one
// writes past its words, over bytes that the text after it then replaces.
struct Word {
  // The initializers leave the rest of the array zero, so a store of 8 or 16 bytes reads only
  // defined bytes.
  char bytes[16];
};
constexpr Word kPointWord{"Point "};
constexpr Word kArrowPointWord{" => Point "};
constexpr Word kEdgeEndWord{"\t\t"};

// Copies a constant number of bytes but advances by the word's real length. "Point " stores 8
// bytes and advances 6; the digits' own 8-byte store then covers the two zeros.
template <std::size_t kStore>
char* putPadded(char* text, const Word& word, std::size_t length) {
  static_assert(kStore <= sizeof(word.bytes));
  std::memcpy(text, word.bytes, kStore);
  return text + length;
}

// The furthest an edge's stores reach: each word stored whole after at most
// ten digits, and the digits' own room.
constexpr std::size_t kNumberedEdgeRoom = 8 + kDecimalRoom + 16 + kDecimalRoom + 8;
static_assert(kNumberedEdgeRoom <= kOutputBytes);

void reportNumberedEdge(RunState& state, std::int32_t source, std::int32_t destination) {
  char* const start = reserveBytes(state.out, kNumberedEdgeRoom);
  char* text = putPadded<8>(start, kPointWord, kPoint.size());
  // Source and destination each keep their own run, because they step independently: source 11
  // followed by 14 is a step of 3, had by addition, while the destination stays put at step 0.
  // Converting before adding 1 keeps the sum out of signed overflow.
  text += formatNext(state.lastSource, static_cast<std::uint32_t>(source) + 1, text);
  text = putPadded<16>(text, kArrowPointWord, kArrowPoint.size());
  text += formatNext(state.lastDestination, static_cast<std::uint32_t>(destination) + 1, text);
  text = putPadded<8>(text, kEdgeEndWord, kEdgeEnd.size());
  // Only the text counts as used; the padding after the two tabs lies beyond it.
  state.out.used += static_cast<std::size_t>(text - start);
}

constexpr std::string_view kUnreachable = " inaccessible depuis le point 1";
constexpr std::string_view kNeverReached = " jamais atteint, compte toujours nul";
// The longest case is 6 + 10 + 36 = 52 bytes, an exact fit, so a longer wording must raise
// kLongestEndMessage.
static_assert(kLongestEndMessage >= kPoint.size() + 10 + std::max(kUnreachable.size(), kNeverReached.size()));

// The printer's three operations as a search sink; the edge's form is chosen
// once, from the second answer, instead of at every edge.
void printNumbered(void* context, std::int32_t source, std::int32_t destination, std::int64_t) {
  reportNumberedEdge(*static_cast<RunState*>(context), source, destination);
}

void printNamed(void* context, std::int32_t source, std::int32_t destination, std::int64_t) {
  reportNamedEdge(*static_cast<RunState*>(context), source, destination);
}

// The search calls the edge function without testing it for null, so printing nothing still needs
// a function.
void printNothing(void*, std::int32_t, std::int32_t, std::int64_t) {}

bool printLayerEnd(void* context, std::int64_t) {
  RunState& state = *static_cast<RunState*>(context);
  endLayer(state);
  // A lost output is acted on only here, so the edges of the current layer are still formatted
  // after the loss.
  return !state.out.failed;
}

void printSearchEnd(void* context, const SearchEnd& end) {
  RunState& state = *static_cast<RunState*>(context);
  char text[kLongestEndMessage];
  // For an end without a message the length is 0 and `text` stays unset, so no byte of it may be
  // read.
  writeBytes(state.out, text, endMessage(end.kind, state.size, text));
}

}  // namespace

std::size_t endMessage(SearchEnd::Kind kind, std::int32_t size, char* text) {
  if (kind != SearchEnd::Kind::Unreachable && kind != SearchEnd::Kind::NeverReached) {
    return 0;
  }
  char* at = put(text, kPoint);
  // `size` is already the 1-based number of the last point, so nothing is added, unlike the
  // indices of an edge.
  at += formatDecimal(static_cast<std::uint32_t>(size), at);
  at = put(at, kind == SearchEnd::Kind::Unreachable ? kUnreachable : kNeverReached);
  return static_cast<std::size_t>(at - text);
}

SearchSink printerSink(RunState& state) {
  auto* const edge = state.namesAnswer == 0   ? printNumbered
                     : state.namesAnswer == 1 ? printNamed
                                              : printNothing;
  return SearchSink{&state, edge, printLayerEnd, printSearchEnd};
}

SearchOptions searchOptions(const RunState& state) {
  // A thread number in the state bypasses both CHEMINS_THREADS and the cap.
  return {state.kernel, state.searchThreads != 0 ? state.searchThreads : usableThreads(kSearchThreadCap),
          state.sharedLayerWords};
}

SearchEnd printSearch(RunState& state) {
  return searchLayers(state.storage, searchOptions(state), printerSink(state));
}

void reportEdge(RunState& state, std::int32_t source, std::int32_t destination) {
  if (state.namesAnswer == 0) {
    reportNumberedEdge(state, source, destination);
  } else if (state.namesAnswer == 1) {
    reportNamedEdge(state, source, destination);
  }
}

void endLayer(RunState& state) { writeText(state.out, "\n"); }

}  // namespace chemins
