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
constexpr std::string_view kArrow = " => ";
constexpr std::string_view kEdgeEnd = "\t\t";

constexpr std::string_view kUnreachable = " inaccessible depuis le point 1";
constexpr std::string_view kNeverReached = " jamais atteint, compte toujours nul";
static_assert(kLongestEndMessage >= kPoint.size() + 10 + std::max(kUnreachable.size(), kNeverReached.size()));

char* put(char* text, std::string_view words) {
  std::memcpy(text, words.data(), words.size());
  return text + words.size();
}

// The fixed words of an edge, padded to a whole store each: the store of one
// writes past its words, over bytes that the text after it then replaces.
struct Word {
  char bytes[16];
};
constexpr Word kPointWord{"Point "};
constexpr Word kArrowPointWord{" => Point "};
constexpr Word kEdgeEndWord{"\t\t"};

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

// reserveBytes on the printer's Output, whose address is had again from the
// printer after a flush: only the printer's is then kept across the call,
// one register fewer in the formatting of every edge.
char* roomFor(const Printer& printer, std::size_t length) {
  if (printer.out->capacity - printer.out->used < length) {
    makeRoom(*printer.out, length);
  }
  return printer.out->buffer.get() + printer.out->used;
}

// The printer's three operations as a search sink.
void printNumbered(void* context, std::int32_t source, std::int32_t destination, std::int64_t) {
  Printer& printer = *static_cast<Printer*>(context);
  char* const start = roomFor(printer, kNumberedEdgeRoom);
  char* text = putPadded<8>(start, kPointWord, kPoint.size());
  text += formatNext(printer.lastSource, static_cast<std::uint32_t>(source) + 1, text);
  text = putPadded<16>(text, kArrowPointWord, kArrowPoint.size());
  text += formatNext(printer.lastDestination, static_cast<std::uint32_t>(destination) + 1, text);
  text = putPadded<8>(text, kEdgeEndWord, kEdgeEnd.size());
  printer.out->used += static_cast<std::size_t>(text - start);
}

void printNamed(void* context, std::int32_t source, std::int32_t destination, std::int64_t) {
  Printer& printer = *static_cast<Printer*>(context);
  printName(printer, source);
  writeText(*printer.out, kArrow);
  printName(printer, destination);
  writeText(*printer.out, kEdgeEnd);
}

void printNothing(void*, std::int32_t, std::int32_t, std::int64_t) {}

bool printLayerEnd(void* context, std::int64_t) {
  Output& out = *static_cast<Printer*>(context)->out;
  writeText(out, "\n");
  return !out.failed;
}

void printSearchEnd(void* context, const SearchEnd& end) {
  const Printer& printer = *static_cast<Printer*>(context);
  char text[kLongestEndMessage];
  writeBytes(*printer.out, text, endMessage(end.kind, printer.points, text));
}

}  // namespace

std::size_t endMessage(SearchEnd::Kind kind, std::int32_t size, char* text) {
  if (kind != SearchEnd::Kind::Unreachable && kind != SearchEnd::Kind::NeverReached) {
    return 0;
  }
  char* at = put(text, kPoint);
  at += formatDecimal(static_cast<std::uint32_t>(size), at);
  at = put(at, kind == SearchEnd::Kind::Unreachable ? kUnreachable : kNeverReached);
  return static_cast<std::size_t>(at - text);
}

SearchSink printerSink(Printer& printer) {
  auto* const edge = printer.form == EdgeForm::Numbered ? printNumbered
                     : printer.form == EdgeForm::Named  ? printNamed
                                                        : printNothing;
  return SearchSink{&printer, edge, printLayerEnd, printSearchEnd};
}

// Room is asked of the output only for a record that exists, so that an
// empty name never flushes it.
void printName(Printer& printer, std::int32_t point) {
  if (hasRecord(printer.names, point)) {
    const std::size_t room = nameRoom(printer.names.width);
    const std::size_t length = nameInto(printer.names, point, roomFor(printer, room), room);
    printer.out->used += length;
  }
}

SearchOptions searchOptions(const RunState& state) {
  return {state.kernel, state.searchThreads != 0 ? state.searchThreads : usableThreads(kSearchThreadCap),
          state.sharedLayerWords};
}

SearchEnd printSearch(RunState& state, EdgeForm form) {
  Printer printer = printerOf(state.out, form, namesOf(state), state.size);
  return searchLayers(state.storage, searchOptions(state), printerSink(printer));
}

}  // namespace chemins
