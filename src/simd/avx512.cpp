// The AVX-512 path (F and BW): a whole window, or 16 counts, at a time, with
// the comparisons' results straight in mask registers. Built with -mavx512f
// -mavx512bw -mbmi2; the tests also build it against SIMDe (CHEMINS_SIMDE), which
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

  using Words = __m512i;
  static constexpr unsigned kWords = 8;
  static Words loadWords(const std::uint64_t* at) { return _mm512_loadu_si512(at); }
  static void storeWords(std::uint64_t* at, Words words) { _mm512_storeu_si512(at, words); }
  static Words broadcastWord(std::uint64_t word) { return _mm512_set1_epi64(static_cast<long long>(word)); }
  static Words wordsAnd(Words v, Words w) { return _mm512_and_si512(v, w); }
  static Words wordsOr(Words v, Words w) { return _mm512_or_si512(v, w); }
  static Words wordsXor(Words v, Words w) { return _mm512_xor_si512(v, w); }
  // The masked forms, every lane taken, as for lowerBelow.
  template <unsigned Bits>
  static Words shiftWordsUp(Words v) {
    return _mm512_mask_sll_epi64(v, static_cast<std::uint8_t>(0xFF), v, _mm_set_epi64x(0, Bits));
  }
  template <unsigned Bits>
  static Words shiftWordsDown(Words v) {
    return _mm512_mask_srl_epi64(v, static_cast<std::uint8_t>(0xFF), v, _mm_set_epi64x(0, Bits));
  }
  // Where lane k of a (b for High) comes from among the 16 lanes of a, b.
  template <unsigned Step, bool High>
  static __m512i exchangeSources() {
    long long lane[8];
    for (unsigned k = 0; k < 8; ++k) {
      const bool set = (k & Step) != 0;
      lane[k] = High ? (set ? 8 + k : k + Step) : (set ? 8 + k - Step : k);
    }
    return _mm512_set_epi64(lane[7], lane[6], lane[5], lane[4], lane[3], lane[2], lane[1], lane[0]);
  }
  template <unsigned Step>
  static void exchangeLanes(Words& a, Words& b) {
    const __m512i fromLow = exchangeSources<Step, false>();
    const __m512i fromHigh = exchangeSources<Step, true>();
    const __m512i low = _mm512_permutex2var_epi64(a, fromLow, b);
    b = _mm512_permutex2var_epi64(a, fromHigh, b);
    a = low;
  }
  static bool anyWordBit(Words v) { return _mm512_test_epi64_mask(v, v) != 0; }
#if defined(CHEMINS_SIMDE)
  static std::uint64_t extractBits(std::uint64_t x, std::uint64_t m) { return compressBits(x, m); }
#else
  static std::uint64_t extractBits(std::uint64_t x, std::uint64_t m) { return _pext_u64(x, m); }
#endif
};

}  // namespace

#if defined(CHEMINS_SIMDE)
constinit const SimdKernels kAvx512Kernels = kernelsOf<Avx512>(SimdPath::Avx512, "avx512 (SIMDe)");
#else
constinit const SimdKernels kAvx512Kernels = kernelsOf<Avx512>(SimdPath::Avx512, "avx512");
#endif

}  // namespace chemins
