// The SSE2 path's steps: 16 bytes, or 4 counts, at a time. Every x86-64
// processor has SSE2, so code built for the baseline may use them inline.
#pragma once

#include <emmintrin.h>

#include "simd/algorithms.h"

namespace chemins {
namespace {

// Indexed by a 4-bit mask in addMasked, which uses an aligned load, so each row must start on a
// 16-byte boundary.
constexpr LaneMasks<4> kLaneMasks = makeLaneMasks<4>();

struct Sse2 {
  using Bytes = __m128i;
  static constexpr unsigned kBytes = 16;
  static Bytes load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
  static void store(char* at, Bytes bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes); }
  static Bytes subtract(Bytes bytes, char c) { return _mm_sub_epi8(bytes, _mm_set1_epi8(c)); }
  using Mask = __m128i;
  // x < count exactly when min(x, count - 1) is x, unsigned.
  static Mask below(Bytes bytes, unsigned count) {
    // With count 10 the bound is 9: byte 7 stays 7 and matches, byte 200 becomes 9 and does not.
    // The count must be at least 1, since 0 would wrap the bound to 255 and let every byte pass.
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(static_cast<char>(count - 1))), bytes);
  }
  static Mask equal(Bytes bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }
  static Bytes pairs(char even, char odd) {
    // The low half of a 16-bit lane is the byte at the lower address, hence even goes there. The
    // casts to unsigned char keep a negative char from spreading its sign over the other byte.
    return _mm_set1_epi16(
        static_cast<short>(static_cast<unsigned char>(odd) << 8 | static_cast<unsigned char>(even)));
  }
  static Bytes orBytes(Bytes v, Bytes w) { return _mm_or_si128(v, w); }
  static Mask equalBytes(Bytes v, Bytes w) { return _mm_cmpeq_epi8(v, w); }
  static Mask either(Mask m, Mask n) { return _mm_or_si128(m, n); }
  static Mask evenAndOddNot(Mask m, Mask n) {
    const __m128i evens = _mm_set1_epi16(0x00FF);
    // The shifted constant is 0xFF00 in each lane, and andnot inverts its first operand, so odd
    // bytes receive the complement of n while even bytes receive m.
    return _mm_or_si128(_mm_and_si128(m, evens), _mm_andnot_si128(n, _mm_slli_epi16(evens, 8)));
  }
  static std::uint64_t bitsOf(Mask m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
  // The even bytes packed in order, each lowest bit shifted to the top of its
  // byte.
  static std::uint32_t evenLowBits(const Bytes* offsets) {
    const __m128i evens = _mm_set1_epi16(0x00FF);
    std::uint32_t bits = 0;
    for (unsigned half = 0; half < 2; ++half) {
      // Clearing the odd bytes keeps each lane within 0 to 255; otherwise the pack would saturate,
      // turning 0x0130 into 255. Each half consumes two vectors, so offsets must hold four, and
      // byte 2k of those 64 ends up as bit k.
      const __m128i packed = _mm_packus_epi16(_mm_and_si128(offsets[2 * half], evens),
                                              _mm_and_si128(offsets[2 * half + 1], evens));
      // The shift works on 16-bit lanes and spills bits between neighbouring bytes, but movemask
      // reads only the top bit of each byte, which is exactly that byte's former lowest bit.
      bits |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(packed, 7))) << (16 * half);
    }
    return bits;
  }

  using Counts = __m128i;
  static constexpr unsigned kCounts = 4;
  static Counts broadcast(std::uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
  static std::uint64_t equalCounts(const std::int32_t* at, Counts value) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // The cast only reinterprets the register, so that movemask yields one bit per count instead
    // of four.
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, value))));
  }
  // SSE2 compares signed only: the lanes hold their values less 2^31, whose
  // signed order is the values' unsigned order.
  using Lowest = __m128i;
  static Lowest lowest(std::uint32_t value) { return _mm_set1_epi32(static_cast<int>(value ^ 0x80000000u)); }
  static Lowest lowerBelow(Lowest lanes, const std::int32_t* at) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Takes off 1 and applies the 2^31 bias in a single subtraction. A count of 1 becomes
    // 0x80000000, the least signed value, while 0 wraps to 0x7FFFFFFF, the greatest, so a zero
    // count can never lower a lane.
    const __m128i below = _mm_sub_epi32(four, _mm_set1_epi32(static_cast<int>(0x80000001u)));
    const __m128i less = _mm_cmplt_epi32(below, lanes);
    // Picks the smaller value lane by lane through the comparison mask, as SSE2 has no 32-bit
    // minimum.
    return _mm_or_si128(_mm_and_si128(less, below), _mm_andnot_si128(less, lanes));
  }
  static std::uint32_t lowestLane(Lowest lanes) {
    alignas(16) std::uint32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), lanes);
    // Flipping the top bit again removes the bias, so the lanes are compared and returned as plain
    // unsigned values.
    std::uint32_t lowest = lane[0] ^ 0x80000000u;
    for (unsigned k = 1; k < 4; ++k) {
      const std::uint32_t value = lane[k] ^ 0x80000000u;
      lowest = value < lowest ? value : lowest;
    }
    return lowest;
  }
  static constexpr unsigned kAddLanes = 4;
  static void addAll(std::int32_t* at, Counts add) {
    __m128i* lanes = reinterpret_cast<__m128i*>(at);
    _mm_storeu_si128(lanes, _mm_add_epi32(_mm_loadu_si128(lanes), add));
  }
  static void addMasked(std::int32_t* at, std::uint64_t mask, Counts add) {
    // The mask is used directly as a row index, so it must be below 16, with no bits left over
    // from further lanes.
    const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMasks.lanes[mask]));
    __m128i* lanes = reinterpret_cast<__m128i*>(at);
    // Lanes whose bit is clear add 0 and are written back unchanged, so all four counts must be
    // writable.
    _mm_storeu_si128(lanes, _mm_add_epi32(_mm_loadu_si128(lanes), _mm_and_si128(keep, add)));
  }

  using Words = __m128i;
  static constexpr unsigned kWords = 2;
  static Words loadWords(const std::uint64_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static void storeWords(std::uint64_t* at, Words words) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), words);
  }
  static Words broadcastWord(std::uint64_t word) { return _mm_set1_epi64x(static_cast<long long>(word)); }
  static Words wordsAnd(Words v, Words w) { return _mm_and_si128(v, w); }
  static Words wordsOr(Words v, Words w) { return _mm_or_si128(v, w); }
  static Words wordsXor(Words v, Words w) { return _mm_xor_si128(v, w); }
  template <unsigned Bits>
  static Words shiftWordsUp(Words v) {
    return _mm_slli_epi64(v, Bits);
  }
  template <unsigned Bits>
  static Words shiftWordsDown(Words v) {
    return _mm_srli_epi64(v, Bits);
  }
  template <unsigned Step>
  static void exchangeLanes(Words& a, Words& b) {
    // Turns a = (a0, a1), b = (b0, b1) into a = (a0, b0), b = (a1, b1). The low half is kept aside
    // because b is overwritten while a is still needed. Step goes unread: two lanes allow only one
    // exchange.
    const __m128i low = _mm_unpacklo_epi64(a, b);
    b = _mm_unpackhi_epi64(a, b);
    a = low;
  }
  static bool anyWordBit(Words v) {
    // The mask is 0xFFFF only when all 16 bytes equal zero, so a single set bit anywhere makes the
    // result true.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
  }
  static std::uint64_t extractBits(std::uint64_t x, std::uint64_t m) { return compressBits(x, m); }
};

}  // namespace
}  // namespace chemins
