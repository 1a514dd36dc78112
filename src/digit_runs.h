// Runs of the usual layout of matrice.txt, 32 numbers at a time: 64 bytes that
// are each a digit 0 or 1 followed by one separator. A digit followed by a
// non-digit is a whole number, and the byte after it is the one the reader
// skips, so such a run reads as 32 cells without the general conversion. The
// reader takes its runs this way, and so does the verifier's located pass,
// which also needs the line to stay the same.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console_number.h"

namespace chemins {

// Whether bytes[0 .. 64) are such a run, with no line feed among the
// separators unless `LineFeedSeparates`; if so, `ones` gets bit k set when the
// k-th number is 1.
template <bool LineFeedSeparates>
inline bool plainRun(const char* bytes, std::uint32_t& ones) {
#if defined(__SSE2__)
  const __m128i evens = _mm_set1_epi16(0x00FF);
  __m128i good = _mm_set1_epi8(-1);
  __m128i digitsAt[4];
  for (int part = 0; part < 4; ++part) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const __m128i offsets = _mm_sub_epi8(block, _mm_set1_epi8('0'));
    const __m128i bit = _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(1)), offsets);
    __m128i refused = _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets);
    if (!LineFeedSeparates) {
      refused = _mm_or_si128(refused, _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
    }
    const __m128i separator = _mm_andnot_si128(refused, _mm_slli_epi16(evens, 8));
    good = _mm_and_si128(good, _mm_or_si128(_mm_and_si128(bit, evens), separator));
    digitsAt[part] = _mm_and_si128(offsets, evens);
  }
  // The digits' bytes packed in order, each 1 shifted to the top of its byte.
  const __m128i low = _mm_slli_epi16(_mm_packus_epi16(digitsAt[0], digitsAt[1]), 7);
  const __m128i high = _mm_slli_epi16(_mm_packus_epi16(digitsAt[2], digitsAt[3]), 7);
  ones = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
         static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
  return _mm_movemask_epi8(good) == 0xFFFF;
#else
  ones = 0;
  for (int k = 0; k < 32; ++k) {
    const char digit = bytes[2 * k];
    const char separator = bytes[2 * k + 1];
    if ((digit != '0' && digit != '1') || isDigit(separator) || (!LineFeedSeparates && separator == '\n')) {
      return false;
    }
    ones |= digit == '1' ? std::uint32_t{1} << k : 0;
  }
  return true;
#endif
}

}  // namespace chemins
