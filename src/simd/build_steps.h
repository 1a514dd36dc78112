// The steps of the widest path every processor of the build has, chosen at
// compile time, for the code that calls a step inline instead of through the
// run's table (simd.h): a call through the table would cost more than the
// step itself. SSE2 when the build targets it (every x86-64 build but the
// portable one), else the portable steps. Also the few operations of that
// kind written once here for both: the 4 x 4 block of 32-bit cells against
// its mirror.
//
// Whatever the choice, every step gives the same result; only the time
// differs.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "simd/sse2_steps.h"
#else
#include "simd/portable_steps.h"
#endif

namespace chemins {
namespace {

#if defined(__SSE2__)
using BuildSteps = Sse2;
#else
using BuildSteps = Portable;
#endif

// Whether cells (r, c) for r in rows r0..r0+3 and c in columns c0..c0+3 of a
// column-major square of `size` are below 2 and equal to their mirrors
// (c, r). The four columns of the block are contiguous runs of four; so are
// the four columns of the mirror block, which a 4 x 4 transpose lines up
// with them.
inline bool blockUsable(const std::int32_t* cells, std::size_t size, std::size_t r0, std::size_t c0) {
#if defined(__SSE2__)
  auto load = [&](std::size_t row, std::size_t column) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + column * size + row));
  };
  const __m128i m0 = load(c0, r0), m1 = load(c0, r0 + 1), m2 = load(c0, r0 + 2), m3 = load(c0, r0 + 3);
  const __m128i t01 = _mm_unpacklo_epi32(m0, m1), t23 = _mm_unpacklo_epi32(m2, m3);
  const __m128i u01 = _mm_unpackhi_epi32(m0, m1), u23 = _mm_unpackhi_epi32(m2, m3);
  const __m128i mirrors[4] = {_mm_unpacklo_epi64(t01, t23), _mm_unpackhi_epi64(t01, t23),
                              _mm_unpacklo_epi64(u01, u23), _mm_unpackhi_epi64(u01, u23)};
  const __m128i two = _mm_set1_epi32(2);
  __m128i good = _mm_set1_epi32(-1);
  for (std::size_t k = 0; k < 4; ++k) {
    const __m128i block = load(r0, c0 + k);
    good =
        _mm_and_si128(good, _mm_and_si128(_mm_cmpeq_epi32(block, mirrors[k]), _mm_cmplt_epi32(block, two)));
  }
  return _mm_movemask_epi8(good) == 0xFFFF;
#else
  bool usable = true;
  for (std::size_t column = c0; column < c0 + 4; ++column) {
    for (std::size_t row = r0; row < r0 + 4; ++row) {
      const std::int32_t a = cells[column * size + row];
      usable = usable && a == cells[row * size + column] && a < 2;
    }
  }
  return usable;
#endif
}

}  // namespace
}  // namespace chemins
