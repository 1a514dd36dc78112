/*
 * Works out what the program should print and decide by the most direct route, so that a test can
 * set the result beside the fast code's. literalRun strings the steps together: literalDialogue
 * takes the answers from the console's bytes, literalRead turns the matrix into cells,
 * literalCheck accepts or refuses them, literalName cuts out the names and literalSearch lists the
 * edges layer by layer. literalNumberPrefix, literalClassify and literalPlainNumbers stand outside
 * that run and model single steps on windows of bytes. No function keeps state between calls.
 */
#include "reference.h"

#include <algorithm>

#include "program_texts.h"

namespace chemins::test {

// The reading rules one character at a time, as plainly as they can be said.
ReadResult literalRead(const std::string& bytes, std::size_t count) {
  ReadResult result{MatrixRead::Complete, std::vector<std::int32_t>(count, 0)};
  std::size_t at = 0;
  auto digit = [&](std::size_t k) { return k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9'; };
  for (std::size_t cell = 0; cell < count; ++cell) {
    while (at < bytes.size() && std::string(" \t\n\r\v\f").find(bytes[at]) != std::string::npos) ++at;
    // Pushed before the end is tested, so a Short result holds one start more than the cells it
    // got through.
    result.starts.push_back(at);
    bool negative = false;
    if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) negative = bytes[at++] == '-';
    if (at == bytes.size()) return {MatrixRead::Short, result.cells, result.starts};
    if (!digit(at)) {
      // The character met is consumed and the cell keeps its 0: "x1" read for two cells gives 0
      // then 1, and "-x" costs both characters.
      ++at;
      continue;
    }
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    // Clamping at each digit keeps value small enough for long long however many digits follow;
    // -2147483649 ends as -2147483648.
    long long value = 0;
    while (digit(at)) value = std::min(limit, value * 10 + (bytes[at++] - '0'));
    result.cells[cell] = static_cast<std::int32_t>(negative ? -value : value);
    // One character goes with the number whatever it is ("1x0" gives 1 then 0); a file may also
    // end right after its last digit.
    if (at < bytes.size()) ++at;
  }
  return result;
}

NumberPrefix literalNumberPrefix(const std::string& text, std::size_t most) {
  // Only whole windows count: 130 bytes are cut to 128, and a number whose next byte lies past the
  // cut fails the blank test below.
  const std::string bytes = text.substr(0, text.size() / 64 * 64);
  auto digit = [&](std::size_t k) { return k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9'; };
  auto blank = [&](std::size_t k) {
    return k < bytes.size() && std::string(" \t\n\r\v\f").find(bytes[k]) != std::string::npos;
  };
  NumberPrefix prefix;
  std::vector<std::size_t> skipped;
  std::size_t at = 0;
  while (prefix.values.size() < most) {
    while (blank(at)) ++at;
    bool negative = false;
    if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) negative = bytes[at++] == '-';
    if (!digit(at)) break;
    long long value = 0;
    while (digit(at)) value = std::min(2147483648LL, value * 10 + (bytes[at++] - '0'));
    if (value > 1 || !blank(at)) break;
    prefix.values.push_back(static_cast<std::int32_t>(negative ? -value : value));
    skipped.push_back(at);
    prefix.bytes = ++at;
  }
  // Groups the skipped bytes by window. They lie at least two bytes apart, so a window holds 32 at
  // most, and the first one that full ends the prefix. For "0 " repeated over 128 bytes, bytes 1,
  // 3 .. 63 fill the first window: 64 values are cut to 32 and prefix.bytes becomes 64.
  for (std::size_t first = 0, next = 0; first < skipped.size(); first = next) {
    while (next < skipped.size() && skipped[next] / 64 == skipped[first] / 64) ++next;
    if (next - first == 32) {
      prefix.values.resize(next);
      prefix.bytes = skipped[next - 1] + 1;
      break;
    }
  }
  return prefix;
}

// Needs size * size cells. There is no lower bound: a symmetric pair of -1 passes, so the search
// can meet negative counts.
bool literalCheck(const std::vector<std::int32_t>& cells, std::int32_t size) {
  const auto n = static_cast<std::size_t>(size);
  bool usable = true;
  for (std::size_t r = 0; r < n; ++r) {
    if (cells[r * n + r] != 0) usable = false;
    for (std::size_t c = 0; c < n; ++c) {
      if (cells[c * n + r] != cells[r * n + c] || cells[c * n + r] >= 2) usable = false;
    }
  }
  return usable;
}

namespace {

using Counts = std::vector<std::int32_t>;

// Unsigned arithmetic wraps modulo 2^32 where signed overflow would be undefined: 2147483647 + 1 *
// 1 gives -2147483648.
std::int32_t wrapSum(std::int32_t sum, std::int32_t count, std::int32_t cell) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                   static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(cell));
}

bool allZero(const Counts& counts) {
  for (std::int32_t c : counts) {
    if (c != 0) return false;
  }
  return true;
}

}  // namespace

// Counts the walks from point 0, one step longer per layer: O holds odd layers, E even ones, and
// OM and EM mark the points with the layer's smallest positive count. An edge is reported when a
// cell of 1 joins a marked point to a marked point of the next layer. On a path of three points,
// layer 1 gives 1 => 2, layer 2 gives 2 => 3 and the search ends.
std::string literalSearch(std::int32_t n, const std::vector<std::int32_t>& cells, std::int32_t namesAnswer,
                          const std::vector<std::string>& names) {
  const auto un = static_cast<std::size_t>(n);
  auto A = [&](std::size_t j, std::size_t i) { return cells[i * un + j]; };
  std::string out;
  auto report = [&](std::size_t i, std::size_t j) {
    if (namesAnswer == 0) out += numberedEdgeText(i + 1, j + 1);
    if (namesAnswer == 1) out += namedEdgeText(names[i], names[j]);
  };
  const std::string last = "Point " + std::to_string(n);
  std::vector<char> reach(un, 0);
  // Seeded with the neighbours of point 0 and not point 0 itself, so a lone point without a loop
  // is reported as inaccessible.
  for (std::size_t j = 0; j < un; ++j) reach[j] = A(j, 0) != 0;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < un; ++i) {
      for (std::size_t j = 0; j < un; ++j) {
        if (reach[i] && A(j, i) != 0 && !reach[j]) {
          reach[j] = 1;
          grew = true;
        }
      }
    }
  }
  if (!reach[un - 1]) return out + last + " inaccessible depuis le point 1";

  Counts E(un, 0), O(un, 0), EM(un, 0), OM(un, 0);
  E[0] = 1;
  std::int32_t emin = 100000, omin = 100000;
  for (std::size_t k = 0; k < un; ++k)
    if (E[k] > 0 && E[k] < emin) emin = E[k];
  for (std::size_t k = 0; k < un; ++k)
    if (E[k] == emin) EM[k] = 1;
  for (int layers = 1;; ++layers) {
    if (layers % 2 == 1) {
      for (std::size_t k = 0; k < un; ++k) O[k] = OM[k] = 0;
      for (std::size_t j = 0; j < un; ++j) {
        O[j] = 0;
        for (std::size_t i = 0; i < un; ++i) O[j] = wrapSum(O[j], E[i], A(j, i));
      }
      for (std::size_t k = 0; k < un; ++k)
        if (O[k] > 0 && O[k] < omin) omin = O[k];
      for (std::size_t j = 0; j < un; ++j) {
        for (std::size_t i = 0; i < un; ++i) {
          if (O[j] == omin) {
            OM[j] = 1;
            if (EM[i] == 1 && A(j, i) == 1) report(i, j);
          }
        }
      }
      out += "\n";
      // E and EM are cleared only now, after the edges that read them. The minimum restarts at
      // 1000000, so a larger count is never marked.
      emin = 1000000;
      for (std::size_t k = 0; k < un; ++k) E[k] = EM[k] = 0;
    } else {
      for (std::size_t j = 0; j < un; ++j) {
        E[j] = 0;
        for (std::size_t i = 0; i < un; ++i) E[j] = wrapSum(E[j], O[i], A(j, i));
      }
      // Even layers keep point 0 out of the minimum, the marks and the edges, but E[0] still feeds
      // the next odd layer.
      for (std::size_t k = 1; k < un; ++k)
        if (E[k] > 0 && E[k] < emin) emin = E[k];
      for (std::size_t j = 1; j < un; ++j) {
        for (std::size_t i = 1; i < un; ++i) {
          if (E[j] == emin) {
            EM[j] = 1;
            if (OM[i] == 1 && A(j, i) == 1) report(i, j);
          }
        }
      }
      out += "\n";
      omin = 1000000;
    }
    const Counts& latest = layers % 2 == 1 ? O : E;
    if (latest[un - 1] != 0) return out;
    // A shortest path has at most n - 1 edges, which bounds the layers. Counts can still cancel:
    // if 1 is joined to 2 and 3 by 1, and 4 to 2 by 1 and to 3 by -1, point 4 gets 1 - 1 = 0 in
    // layer 2 and 0 again in layer 3.
    if (allZero(latest) || layers >= n - 1) return out + last + " jamais atteint, compte toujours nul";
  }
}

std::string literalName(const std::string& file, std::int32_t width, std::int32_t point,
                        const std::string& previous) {
  if (width < 0 || width > 998) return previous;
  // A record takes width + 3 bytes: with width 11, point 2 starts at byte 28.
  const long long start = (static_cast<long long>(width) + 3) * point;
  if (start >= static_cast<long long>(file.size())) return previous;
  std::string name;
  for (auto at = static_cast<std::size_t>(start);
       at < file.size() && name.size() < static_cast<std::size_t>(width) + 1;) {
    char c = file[at++];
    // CR LF counts as one character, a line feed, which stays in the name and ends it.
    if (c == '\r' && at < file.size() && file[at] == '\n') c = file[at++];
    name += c;
    if (c == '\n') break;
  }
  return name;
}

namespace {

// One answer from bytes[at] on; `at` moves past what the program reads.
std::int32_t literalAnswer(const std::string& bytes, std::size_t& at, std::int32_t missing) {
  // Unlike literalRead, this leaves the byte after a number unread: "5x" and a line feed give 5,
  // then a missing answer that uses up the x and its line.
  auto digit = [&](std::size_t k) { return k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9'; };
  while (at < bytes.size() && std::string(" \t\n\r\v\f").find(bytes[at]) != std::string::npos) ++at;
  bool negative = false;
  if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) negative = bytes[at++] == '-';
  if (!digit(at)) {
    const std::size_t lineFeed = bytes.find('\n', at);
    at = lineFeed == std::string::npos ? bytes.size() : lineFeed + 1;
    return missing;
  }
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long value = 0;
  while (digit(at)) value = std::min(limit, value * 10 + (bytes[at++] - '0'));
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

Dialogue literalDialogue(const std::string& console) {
  Dialogue dialogue;
  std::size_t at = 0;
  dialogue.asked = std::string(kSizePrompt) + std::string(kNamesPrompt);
  // A missing size becomes 0, which literalRun refuses; a missing width becomes -1, for which
  // literalName returns its fallback.
  dialogue.size = literalAnswer(console, at, 0);
  dialogue.namesAnswer = literalAnswer(console, at, 0);
  if (dialogue.namesAnswer == 1) {
    dialogue.asked += kWidthPrompt;
    dialogue.width = literalAnswer(console, at, -1);
  }
  dialogue.asked += "\n";
  return dialogue;
}

std::string literalRun(const std::string& console, const std::optional<std::string>& matrix,
                       const std::optional<std::string>& names) {
  const Dialogue dialogue = literalDialogue(console);
  const std::int32_t n = dialogue.size;
  const std::string unusable = dialogue.asked + std::string(kUnusableMessage);
  if (n < 1 || !matrix) return unusable;
  // Multiplied as size_t, since n * n no longer fits 32 signed bits from n = 46341 on.
  const ReadResult read = literalRead(*matrix, static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  if (read.status != MatrixRead::Complete || !literalCheck(read.cells, n)) return unusable;
  std::vector<std::string> shown;
  for (std::int32_t point = 0; dialogue.namesAnswer == 1 && point < n; ++point) {
    const std::string name = literalName(names.value_or(""), dialogue.width, point, "");
    // The name stops at its first zero byte; without one, find gives npos and substr keeps it
    // whole.
    shown.push_back(name.substr(0, name.find('\0')));
  }
  return dialogue.asked + literalSearch(n, read.cells, dialogue.namesAnswer, shown);
}

// Bit k stands for byte k: a window opening with "10", a line feed and "7" sets digits 0, 1 and 3,
// bits 0 and 1, ones 0 and lineFeeds 2.
WindowMasks literalClassify(const char* bytes) {
  WindowMasks masks{0, 0, 0, 0};
  for (unsigned k = 0; k < kWindowBytes; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (bytes[k] >= '0' && bytes[k] <= '9') masks.digits |= bit;
    if (bytes[k] == '0' || bytes[k] == '1') masks.bits |= bit;
    if (bytes[k] == '1') masks.ones |= bit;
    if (bytes[k] == '\n') masks.lineFeeds |= bit;
  }
  return masks;
}

// "1 0 1", a line feed and a blank give count 3 and ones 5; with inLine the line feed stops it at
// count 2 and ones 1.
PlainNumbers literalPlainNumbers(const char* bytes, bool inLine) {
  PlainNumbers plain{0, 0};
  for (; plain.count < 32; ++plain.count) {
    const char digit = bytes[2 * plain.count];
    const char separator = bytes[2 * plain.count + 1];
    if ((digit != '0' && digit != '1') || (separator >= '0' && separator <= '9') ||
        (inLine && separator == '\n')) {
      break;
    }
    if (digit == '1') plain.ones |= std::uint32_t{1} << plain.count;
  }
  return plain;
}

}  // namespace chemins::test
