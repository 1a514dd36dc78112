// The AVX-512 path (F and BW): a whole window, or 16 counts, at a time, with
// the comparisons' results straight in mask registers. Built with -mavx512f
// -mavx512bw; the tests also build it against SIMDe (CHEMINS_SIMDE), which
// provides the same intrinsics in portable code, so that it is checked on
// machines without AVX-512.
#if defined(CHEMINS_SIMDE)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#else
#include <immintrin.h>
#endif

#include "simd/algorithms.h"
#include "simd/paths.h"

namespace chemins {

namespace {

struct Avx512 {
  using Bytes = __m512i;
  static constexpr unsigned kBytes = 64;
  static Bytes load(const char* at) { return _mm512_loadu_si512(at); }
  static void store(char* at, Bytes bytes) { _mm512_storeu_si512(at, bytes); }
  static Bytes subtract(Bytes bytes, char c) { return _mm512_sub_epi8(bytes, _mm512_set1_epi8(c)); }
  using Mask = std::uint64_t;
  static Mask below(Bytes bytes, unsigned count) {
    return _mm512_cmplt_epu8_mask(bytes, _mm512_set1_epi8(static_cast<char>(count)));
  }
  static Mask equal(Bytes bytes, char c) { return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c)); }
  static Bytes pairs(char even, char odd) {
    return _mm512_set1_epi16(
        static_cast<short>(static_cast<unsigned char>(odd) << 8 | static_cast<unsigned char>(even)));
  }
  static Bytes orBytes(Bytes v, Bytes w) { return _mm512_or_si512(v, w); }
  static Mask equalBytes(Bytes v, Bytes w) { return _mm512_cmpeq_epi8_mask(v, w); }
  static Mask either(Mask m, Mask n) { return m | n; }
  static Mask evenAndOddNot(Mask m, Mask n) { return (m & kEvenBytes) | (~n & ~kEvenBytes); }
  static std::uint64_t bitsOf(Mask m) { return m; }
  // One bit per 16-bit lane, from the lowest bit of its low byte.
  static std::uint32_t evenLowBits(const Bytes* offsets) {
    return _mm512_test_epi16_mask(offsets[0], _mm512_set1_epi16(1));
  }

  using Counts = __m512i;
  static constexpr unsigned kCounts = 16;
  static Counts broadcast(std::uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }
  static std::uint64_t equalCounts(const std::int32_t* at, Counts value) {
    return _mm512_cmpeq_epi32_mask(_mm512_loadu_si512(at), value);
  }
  using Lowest = __m512i;
  static Lowest lowest(std::uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }
  // The masked form, every lane taken: the plain one trips g++ 12's warning
  // about its own undefined source.
  static Lowest lowerBelow(Lowest lanes, const std::int32_t* at) {
    const __m512i below = _mm512_sub_epi32(_mm512_loadu_si512(at), _mm512_set1_epi32(1));
    return _mm512_mask_min_epu32(lanes, static_cast<std::uint16_t>(0xFFFF), lanes, below);
  }
  static std::uint32_t lowestLane(Lowest lanes) {
    alignas(64) std::uint32_t lane[16];
    _mm512_store_si512(lane, lanes);
    std::uint32_t lowest = lane[0];
    for (unsigned k = 1; k < 16; ++k) {
      lowest = lane[k] < lowest ? lane[k] : lowest;
    }
    return lowest;
  }
  static constexpr unsigned kAddLanes = 16;
  static void addAll(std::int32_t* at, Counts add) {
    _mm512_storeu_si512(at, _mm512_add_epi32(_mm512_loadu_si512(at), add));
  }
  static void addMasked(std::int32_t* at, std::uint64_t mask, Counts add) {
    const __m512i counts = _mm512_loadu_si512(at);
    _mm512_storeu_si512(at, _mm512_mask_add_epi32(counts, static_cast<std::uint16_t>(mask), counts, add));
  }
};

}  // namespace

#if defined(CHEMINS_SIMDE)
constinit const SimdKernels kAvx512Kernels = kernelsOf<Avx512>(SimdPath::Avx512, "avx512 (SIMDe)");
#else
constinit const SimdKernels kAvx512Kernels = kernelsOf<Avx512>(SimdPath::Avx512, "avx512");
#endif

}  // namespace chemins
