#include "edge_report.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cores.h"
#include "names_file.h"

namespace chemins {

namespace {

constexpr std::string_view kPoint = "Point ";
constexpr std::string_view kArrowPoint = " => Point ";
constexpr std::string_view kEdgeEnd = "\t\t";

// Two numbers of at most ten digits and the fixed words around them.
constexpr std::size_t kLongestNumberedEdge = 2 * 10 + 6 + 10 + 2;

char* put(char* text, std::string_view words) {
  std::memcpy(text, words.data(), words.size());
  return text + words.size();
}

void reportNumberedEdge(Output& out, std::int32_t source, std::int32_t destination) {
  char* const start = reserveBytes(out, kLongestNumberedEdge);
  char* text = put(start, kPoint);
  text += formatDecimal(static_cast<std::uint32_t>(source) + 1, text);
  text = put(text, kArrowPoint);
  text += formatDecimal(static_cast<std::uint32_t>(destination) + 1, text);
  text = put(text, kEdgeEnd);
  out.used += static_cast<std::size_t>(text - start);
}

constexpr std::string_view kUnreachable = " inaccessible depuis le point 1";
constexpr std::string_view kNeverReached = " jamais atteint, compte toujours nul";
static_assert(kLongestEndMessage >= kPoint.size() + 10 + std::max(kUnreachable.size(), kNeverReached.size()));

// The printer's three operations as a search sink; the edge's form is chosen
// once, from the second answer, instead of at every edge.
void printNumbered(void* context, std::int32_t source, std::int32_t destination, std::int64_t) {
  reportNumberedEdge(static_cast<RunState*>(context)->out, source, destination);
}

void printNamed(void* context, std::int32_t source, std::int32_t destination, std::int64_t) {
  reportNamedEdge(*static_cast<RunState*>(context), source, destination);
}

void printNothing(void*, std::int32_t, std::int32_t, std::int64_t) {}

bool printLayerEnd(void* context, std::int64_t) {
  RunState& state = *static_cast<RunState*>(context);
  endLayer(state);
  return !state.out.failed;
}

void printSearchEnd(void* context, const SearchEnd& end) {
  RunState& state = *static_cast<RunState*>(context);
  char text[kLongestEndMessage];
  writeBytes(state.out, text, endMessage(end.kind, state.size, text));
}

}  // namespace

std::size_t formatDecimal(std::uint32_t value, char* text) {
  char reversed[10];
  std::size_t length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t k = 0; k < length; ++k) {
    text[k] = reversed[length - 1 - k];
  }
  return length;
}

std::size_t endMessage(SearchEnd::Kind kind, std::int32_t size, char* text) {
  if (kind != SearchEnd::Kind::Unreachable && kind != SearchEnd::Kind::NeverReached) {
    return 0;
  }
  char* at = put(text, kPoint);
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
  return {state.kernel, state.searchThreads != 0 ? state.searchThreads : usableThreads(kSearchThreadCap),
          state.sharedLayerWords};
}

SearchEnd printSearch(RunState& state) {
  return searchLayers(state.storage, searchOptions(state), printerSink(state));
}

void reportEdge(RunState& state, std::int32_t source, std::int32_t destination) {
  if (state.namesAnswer == 0) {
    reportNumberedEdge(state.out, source, destination);
  } else if (state.namesAnswer == 1) {
    reportNamedEdge(state, source, destination);
  }
}

void endLayer(RunState& state) { writeText(state.out, "\n"); }

}  // namespace chemins
