#include "edge_report.h"

#include <cstring>
#include <string_view>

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

void reportAboutLastPoint(RunState& state, std::string_view words) {
  char digits[10];
  writeText(state.out, kPoint);
  writeBytes(state.out, digits, formatDecimal(static_cast<std::uint32_t>(state.size), digits));
  writeText(state.out, words);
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

void reportEdge(RunState& state, std::int32_t source, std::int32_t destination) {
  if (state.recorded != nullptr) {
    state.recorded->push_back({state.layersEnded + 1, source, destination});
  }
  if (state.namesAnswer == 0) {
    reportNumberedEdge(state.out, source, destination);
  } else if (state.namesAnswer == 1) {
    reportNamedEdge(state, source, destination);
  }
}

void endLayer(RunState& state) {
  writeText(state.out, "\n");
  ++state.layersEnded;
}

void reportUnreachable(RunState& state) { reportAboutLastPoint(state, " inaccessible depuis le point 1"); }

void reportNeverReached(RunState& state) {
  reportAboutLastPoint(state, " jamais atteint, compte toujours nul");
}

}  // namespace chemins
