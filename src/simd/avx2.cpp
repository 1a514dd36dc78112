// The AVX2 path: its steps, 32 bytes or 8 counts at a time, and its table.
// Built with -mavx2 -mbmi2 (every processor with AVX2 but the rarest has
// BMI2, and the path asks for both), so nothing here may be used elsewhere.
#include <immintrin.h>

#include "simd/algorithms.h"
#include "simd/paths.h"

namespace chemins {

namespace {

// Wraps AVX2 and BMI2 instructions as small static steps over bytes, 32-bit counts and 64-bit
// words, and passes them as one type to kernelsOf, which yields the table of kernels for this
// path. Byte tests give masks of 0xFF or 0x00 per byte, which bitsOf turns into one bit per byte.
// Count tests give one bit per lane, the form addMasked takes to choose lanes. The steps keep no
// state; they share only the constant table of lane masks.
constexpr LaneMasks<8> kLaneMasks = makeLaneMasks<8>();

struct Avx2 {
  using Bytes = __m256i;
  static constexpr unsigned kBytes = 32;
  static Bytes load(const char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
  static void store(char* at, Bytes bytes) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bytes); }
  // Wraps modulo 256, so followed by below it tests a range: with c '0' and a count of 10, '/'
  // becomes 255 and fails.
  static Bytes subtract(Bytes bytes, char c) { return _mm256_sub_epi8(bytes, _mm256_set1_epi8(c)); }
  using Mask = __m256i;
  // x < count exactly when min(x, count - 1) is x, unsigned.
  static Mask below(Bytes bytes, unsigned count) {
    // The count must be 1 to 256, as 0 would wrap to 255 and match every byte.
    return _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(static_cast<char>(count - 1))), bytes);
  }
  static Mask equal(Bytes bytes, char c) { return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c)); }
  static Bytes pairs(char even, char odd) {
    // The casts to unsigned char stop a negative even byte from sign-extending over the odd one.
    return _mm256_set1_epi16(
        static_cast<short>(static_cast<unsigned char>(odd) << 8 | static_cast<unsigned char>(even)));
  }
  static Bytes orBytes(Bytes v, Bytes w) { return _mm256_or_si256(v, w); }
  static Mask equalBytes(Bytes v, Bytes w) { return _mm256_cmpeq_epi8(v, w); }
  static Mask either(Mask m, Mask n) { return _mm256_or_si256(m, n); }
  static Mask evenAndOddNot(Mask m, Mask n) {
    const __m256i evens = _mm256_set1_epi16(0x00FF);
    return _mm256_or_si256(_mm256_and_si256(m, evens), _mm256_andnot_si256(n, _mm256_slli_epi16(evens, 8)));
  }
  // Going through 32 unsigned bits keeps a match in byte 31 from filling the upper half of the
  // result with ones.
  static std::uint64_t bitsOf(Mask m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }
  // The pack works within each 128-bit lane; the permutation puts the four
  // quarters back in order before each lowest bit goes to the top of its byte.
  static std::uint32_t evenLowBits(const Bytes* offsets) {
    const __m256i evens = _mm256_set1_epi16(0x00FF);
    // Clearing the odd bytes first keeps each 16-bit value within 255, so the pack never
    // saturates.
    const __m256i packed = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_and_si256(offsets[0], evens), _mm256_and_si256(offsets[1], evens)), 0xD8);
    // The 16-bit shift spills bits between neighbouring bytes, but never into a top bit, and only
    // top bits are read.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(packed, 7)));
  }

  using Counts = __m256i;
  static constexpr unsigned kCounts = 8;
  static Counts broadcast(std::uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
  static std::uint64_t equalCounts(const std::int32_t* at, Counts value) {
    const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(eight, value))));
  }
  using Lowest = __m256i;
  static Lowest lowest(std::uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
  static Lowest lowerBelow(Lowest lanes, const std::int32_t* at) {
    const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // Subtracting first turns a count of 0 into 0xFFFFFFFF, so it loses to the others: 0, 5 and 3
    // give 2, one less than the lowest nonzero count.
    return _mm256_min_epu32(lanes, _mm256_sub_epi32(eight, _mm256_set1_epi32(1)));
  }
  static std::uint32_t lowestLane(Lowest lanes) {
    // Folds eight lanes to four, two, then one: 7 2 9 4 and 5 8 3 6 give 5 2 3 4, then 3 2, then
    // 2.
    const __m128i four = _mm_min_epu32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    const __m128i two = _mm_min_epu32(four, _mm_shuffle_epi32(four, 0x4E));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_min_epu32(two, _mm_shuffle_epi32(two, 0xB1))));
  }
  static constexpr unsigned kAddLanes = 8;
  static void addAll(std::int32_t* at, Counts add) {
    __m256i* lanes = reinterpret_cast<__m256i*>(at);
    _mm256_storeu_si256(lanes, _mm256_add_epi32(_mm256_loadu_si256(lanes), add));
  }
  static void addMasked(std::int32_t* at, std::uint64_t mask, Counts add) {
    // The mask is the row index, unchecked, so it must stay within 0 to 255. This load needs rows
    // aligned to 32 bytes.
    const __m256i keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneMasks.lanes[mask]));
    __m256i* lanes = reinterpret_cast<__m256i*>(at);
    // Unchosen lanes add 0 but are still written back, so all eight counts must be writable.
    _mm256_storeu_si256(lanes, _mm256_add_epi32(_mm256_loadu_si256(lanes), _mm256_and_si256(keep, add)));
  }

  using Words = __m256i;
  static constexpr unsigned kWords = 4;
  static Words loadWords(const std::uint64_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  static void storeWords(std::uint64_t* at, Words words) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), words);
  }
  static Words broadcastWord(std::uint64_t word) { return _mm256_set1_epi64x(static_cast<long long>(word)); }
  static Words wordsAnd(Words v, Words w) { return _mm256_and_si256(v, w); }
  static Words wordsOr(Words v, Words w) { return _mm256_or_si256(v, w); }
  static Words wordsXor(Words v, Words w) { return _mm256_xor_si256(v, w); }
  template <unsigned Bits>
  static Words shiftWordsUp(Words v) {
    return _mm256_slli_epi64(v, Bits);
  }
  template <unsigned Bits>
  static Words shiftWordsDown(Words v) {
    return _mm256_srli_epi64(v, Bits);
  }
  // Lanes one apart within each half, then halves.
  template <unsigned Step>
  static void exchangeLanes(Words& a, Words& b) {
    // Step 1 turns a0 a1 a2 a3 and b0 b1 b2 b3 into a0 b0 a2 b2 and a1 b1 a3 b3; otherwise they
    // become a0 a1 b0 b1 and a2 a3 b2 b3. The temporary keeps the old a for computing b.
    const __m256i low = Step == 1 ? _mm256_unpacklo_epi64(a, b) : _mm256_permute2x128_si256(a, b, 0x20);
    b = Step == 1 ? _mm256_unpackhi_epi64(a, b) : _mm256_permute2x128_si256(a, b, 0x31);
    a = low;
  }
  static bool anyWordBit(Words v) { return _mm256_testz_si256(v, v) == 0; }
  // Gathers the bits of x chosen by m at the bottom, in order: 0xAB with 0xF0 gives 0xA.
  static std::uint64_t extractBits(std::uint64_t x, std::uint64_t m) { return _pext_u64(x, m); }
};

}  // namespace

// constinit demands compile-time initialization, so static initializers elsewhere can read the
// table at any point.
constinit const SimdKernels kAvx2Kernels = kernelsOf<Avx2>(SimdPath::Avx2, "avx2");

}  // namespace chemins
