// The decimal text of unsigned 32-bit numbers, as the edges and the final
// messages print them: no sign, no leading zero, "0" for zero. The digits are
// made eight at a time in the lanes of one 64-bit word, without a division,
// and stored as one word, so that the stores reach past the digits.
//
// Invariants:
// - formatDecimal and formatNext store into the kDecimalRoom bytes at `text`
//   and no further; the bytes past the digits they return are left undefined.
// - A DecimalRun's `digits` are always the eight decimal digits of its
//   `value`, the units in the lowest byte, each byte 0..9; its value is below
//   10^8.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace chemins {

// The most bytes a number's text takes: the ten digits of 2^32 - 1.
constexpr std::size_t kDecimalRoom = 10;

// The eight decimal digits of `value` < 10^8, the units in the lowest byte.
// Each step splits every lane of the previous one in two by multiplications
// that divide exactly over the lane's range: by 10^4 once, then by 100 in two
// lanes of 32 bits (10486 / 2^20, exact below 10^4), then by 10 in four lanes
// of 16 bits (103 / 2^10, exact below 100).
inline std::uint64_t eightDigits(std::uint32_t value) {
  const std::uint64_t quads = (value % 10000) | (std::uint64_t{value / 10000} << 32);
  const std::uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007Fu;
  const std::uint64_t pairs = (quads - hundreds * 100) | (hundreds << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;
  return (pairs - tens * 10) | (tens << 8);
}

// Stores the digits of eightDigits as text, the first `lead` left out.
inline void storeWord(std::uint64_t digits, unsigned lead, char* text) {
  std::uint64_t ascii = digits + 0x3030303030303030u;
  if constexpr (std::endian::native == std::endian::little) {
    ascii = __builtin_bswap64(ascii) >> (8 * lead);
  } else {
    ascii <<= 8 * lead;
  }
  std::memcpy(text, &ascii, sizeof ascii);
}

// The digits of eightDigits without their leading zeros (the units always
// kept); returns how many.
inline std::size_t storeDigits(std::uint64_t digits, char* text) {
  const unsigned lead = static_cast<unsigned>(std::countl_zero(digits | 1)) / 8;
  storeWord(digits, lead, text);
  return 8 - lead;
}

// Writes the digits of `value` at `text` (room for kDecimalRoom bytes);
// returns how many. A value of nine or ten digits, which no point number
// reaches, is its first one or two digits and then eight.
inline std::size_t formatDecimal(std::uint32_t value, char* text) {
  if (value < 100000000) {
    return storeDigits(eightDigits(value), text);
  }
  const std::size_t lead = storeDigits(eightDigits(value / 100000000), text);
  storeWord(eightDigits(value % 100000000), 0, text + lead);
  return lead + 8;
}

// The last number written through formatNext, kept as digits.
struct DecimalRun {
  std::uint64_t digits = 0;
  std::uint32_t value = 0;
};

// `digits` plus `step` < 10, as decimal digits: every byte is raised by 0xF6
// so that a byte going past 9 carries into the next, and the bytes that did
// not carry (their top bit still set) take the 0xF6 back. A carry out of the
// eighth digit cannot happen while the sum stays below 10^8.
inline std::uint64_t stepDigits(std::uint64_t digits, std::uint32_t step) {
  const std::uint64_t raised = digits + 0xF6F6F6F6F6F6F6F6u + step;
  return raised - ((raised & 0x8080808080808080u) >> 7) * 0xF6;
}

// formatDecimal, but a number a little above the last one of `run`, as
// consecutive edges give, is had from the last one's digits by an addition.
inline std::size_t formatNext(DecimalRun& run, std::uint32_t value, char* text) {
  if (value >= 100000000) {
    return formatDecimal(value, text);
  }
  const std::uint32_t step = value - run.value;
  run.digits = step < 10 ? stepDigits(run.digits, step) : eightDigits(value);
  run.value = value;
  return storeDigits(run.digits, text);
}

}  // namespace chemins
