#include "edge_report.h"

#include <algorithm>
#include <bit>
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
// The longest case is 6 + 10 + 36 = 52 bytes, an exact fit, so a longer wording must raise
// kLongestEndMessage.
static_assert(kLongestEndMessage >= kPoint.size() + 10 + std::max(kUnreachable.size(), kNeverReached.size()));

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

// The tail's stores stay within its bytes: the arrow's store, at most ten
// digits after it, and the tabs' store.
static_assert(kArrowPoint.size() + kDecimalRoom + 8 <= sizeof(EdgeTail{}.bytes));

// The tail of an edge into point number `destination` at `text`, formatted
// anew; returns where it ends. A tail is kept from the second edge into its
// point on: most points of a sparse layer take only one. Kept out of line, as
// the other rare steps of an edge, so that the usual one saves no register.
[[gnu::noinline]] char* putTailAnew(Printer& printer, std::uint32_t destination, char* text) {
  char* end = putPadded<16>(text, kArrowPointWord, kArrowPoint.size());
  end += formatNext(printer.lastDestination, destination, end);
  end = putPadded<8>(end, kEdgeEndWord, kEdgeEnd.size());
  EdgeTail& tail = printer.tail;
  if (tail.destination == destination) {
    std::memcpy(tail.bytes, text, sizeof tail.bytes);
    tail.length = static_cast<std::uint32_t>(end - text);
  } else {
    tail.destination = destination;
    tail.length = 0;
  }
  return end;
}

// The tail of an edge into point number `destination` at `text` (room for
// the whole kept tail); returns where it ends.
char* putTail(Printer& printer, std::uint32_t destination, char* text) {
  const EdgeTail& tail = printer.tail;
  if (tail.destination != destination || tail.length == 0) {
    return putTailAnew(printer, destination, text);
  }
  std::memcpy(text, tail.bytes, sizeof tail.bytes);
  return text + tail.length;
}

// The text of source number `number` into its entry of `sources`.
[[gnu::noinline]] void makeSourceText(char* entry, std::uint32_t number) {
  char* const text = putPadded<8>(entry, kPointWord, kPoint.size());
  entry[15] = static_cast<char>(kPoint.size() + formatDecimal(number, text));
}
static_assert(kPoint.size() + 8 < 16 && kMostSourceTexts < 100000000, "a kept text is eight digits at most");

// The furthest an edge's stores reach: a kept source text stored whole, or
// the first word and at most ten digits, then the whole tail.
constexpr std::size_t kNumberedEdgeRoom =
    std::max(std::size_t{16}, kPoint.size() + kDecimalRoom) + sizeof(EdgeTail{}.bytes);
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

// The text of a source that has no kept entry at `text`; returns where it ends.
[[gnu::noinline]] char* putSourceAnew(Printer& printer, std::uint32_t number, char* text) {
  text = putPadded<8>(text, kPointWord, kPoint.size());
  return text + formatNext(printer.lastSource, number, text);
}

// The source's text at `text`, from its kept entry when it has one; returns
// where the text ends.
char* putSource(Printer& printer, std::uint32_t number, char* text) {
  if (number > printer.sources.count) {
    return putSourceAnew(printer, number, text);
  }
  char* const entry = printer.sources.bytes.get() + std::size_t{16} * (number - 1);
  if (entry[15] == 0) {
    makeSourceText(entry, number);
  }
  std::memcpy(text, entry, 16);
  return text + entry[15];
}

// The printer's three operations as a search sink.
void printNumbered(void* context, std::int32_t source, std::int32_t destination, std::int64_t) {
  Printer& printer = *static_cast<Printer*>(context);
  char* const start = roomFor(printer, kNumberedEdgeRoom);
  char* const text = putSource(printer, static_cast<std::uint32_t>(source) + 1, start);
  printer.out->used +=
      static_cast<std::size_t>(putTail(printer, static_cast<std::uint32_t>(destination) + 1, text) - start);
}

// The edges into `destination` from the sources of one word, as as many
// calls of printNumbered give them: the tail kept by the first edges printed
// one by one, then the rest from the kept texts alone, room for a whole word
// of them asked once.
void printNumberedWord(void* context, std::size_t word, std::uint64_t sources, std::int32_t destination,
                       std::int64_t layer) {
  Printer& printer = *static_cast<Printer*>(context);
  const auto number = static_cast<std::uint32_t>(destination) + 1;
  const auto first = static_cast<std::int32_t>(word * 64);
  for (; sources != 0 && (printer.tail.destination != number || printer.tail.length == 0);
       sources &= sources - 1) {
    printNumbered(context, first + std::countr_zero(sources), destination, layer);
  }
  if (sources == 0) {
    return;
  }
  if (word * 64 + 64 > printer.sources.count) {
    for (; sources != 0; sources &= sources - 1) {
      printNumbered(context, first + std::countr_zero(sources), destination, layer);
    }
    return;
  }
  char tail[sizeof printer.tail.bytes];
  std::memcpy(tail, printer.tail.bytes, sizeof tail);
  const std::size_t tailLength = printer.tail.length;
  char* const entries = printer.sources.bytes.get() + word * 64 * 16;
  char* const start = roomFor(printer, 64 * kNumberedEdgeRoom);
  char* text = start;
  for (; sources != 0; sources &= sources - 1) {
    const auto bit = static_cast<std::uint32_t>(std::countr_zero(sources));
    char* const entry = entries + std::size_t{16} * bit;
    if (entry[15] == 0) {
      makeSourceText(entry, static_cast<std::uint32_t>(first) + bit + 1);
    }
    std::memcpy(text, entry, 16);
    text += entry[15];
    std::memcpy(text, tail, sizeof tail);
    text += tailLength;
  }
  printer.out->used += static_cast<std::size_t>(text - start);
}
static_assert(64 * kNumberedEdgeRoom <= kOutputBytes);

void printNamed(void* context, std::int32_t source, std::int32_t destination, std::int64_t) {
  Printer& printer = *static_cast<Printer*>(context);
  printName(printer, source);
  writeText(*printer.out, kArrow);
  printName(printer, destination);
  writeText(*printer.out, kEdgeEnd);
}

// The search calls the edge function without testing it for null, so printing nothing still needs
// a function.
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
  // `size` is already the 1-based number of the last point, so nothing is added, unlike the
  // indices of an edge.
  at += formatDecimal(static_cast<std::uint32_t>(size), at);
  at = put(at, kind == SearchEnd::Kind::Unreachable ? kUnreachable : kNeverReached);
  return static_cast<std::size_t>(at - text);
}

SearchSink printerSink(Printer& printer) {
  auto* const edge = printer.form == EdgeForm::Numbered ? printNumbered
                     : printer.form == EdgeForm::Named  ? printNamed
                                                        : printNothing;
  return SearchSink{&printer, edge, printLayerEnd, printSearchEnd,
                    printer.form == EdgeForm::Numbered ? printNumberedWord : nullptr};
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
  // A thread number in the state bypasses both CHEMINS_THREADS and the cap.
  return {state.kernel, state.searchThreads != 0 ? state.searchThreads : usableThreads(kSearchThreadCap),
          state.sharedLayerWords};
}

SearchEnd printSearch(RunState& state, EdgeForm form) {
  Printer printer = printerOf(state.out, form, namesOf(state), state.size);
  return searchLayers(state.storage, searchOptions(state), printerSink(printer));
}

}  // namespace chemins
