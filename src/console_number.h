// Decimal numbers as the console and the matrix file write them: white space
// skipped, an optional sign, decimal digits; reading stops at the first other
// character, which stays unread. A sign not followed by a digit is consumed by
// the failed conversion. A value beyond 32 bits is taken as the nearest 32-bit
// value, never wrapped, so that 4294967297 can never pass for 1.
//
// A source is anything with `int peek()` (a byte 0..255, or -1 at the end) and
// `void advance()`.
#pragma once

#include <cstdint>

namespace chemins {

enum class Conversion { Number, NotANumber, EndOfInput };

struct Converted {
  Conversion kind = Conversion::NotANumber;
  std::int32_t value = 0;
  bool saturated = false;  // the digits went beyond 32 bits
};

constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }

constexpr bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// EndOfInput means the input ended before any digit (possibly after blanks or a
// sign); NotANumber means another character stood where a number should begin.
template <class Source>
Converted convertNumber(Source& in) {
  int c = in.peek();
  while (isSpace(c)) {
    in.advance();
    c = in.peek();
  }
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.advance();
    c = in.peek();
  }
  if (!isDigit(c)) {
    return {c < 0 ? Conversion::EndOfInput : Conversion::NotANumber, 0};
  }
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  std::uint64_t magnitude = 0;
  bool saturated = false;
  while (isDigit(c)) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > limit) {
      magnitude = limit;
      saturated = true;
    }
    in.advance();
    c = in.peek();
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return {Conversion::Number, static_cast<std::int32_t>(negative ? -value : value), saturated};
}

}  // namespace chemins
