// The portable path's steps: a number and its separator, or one count, at a
// time, no intrinsics, for every processor and every compiler.
#pragma once

#include <bit>

#include "simd/algorithms.h"

namespace chemins {
namespace {

// The bytes go by pairs, so that the even byte of a pair is the even byte of
// the window; a mask holds the even byte's truth in bit 0, the odd one's in
// bit 1. The masked add takes a whole word: a few set bits are visited one by
// one, many are added through a mask that keeps the loop free of branches.
struct Portable {
  static std::int32_t plus(std::int32_t count, std::uint32_t add) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + add);
  }

  struct Bytes {
    unsigned char even;
    unsigned char odd;
  };
  static constexpr unsigned kBytes = 2;
  static Bytes load(const char* at) {
    return {static_cast<unsigned char>(at[0]), static_cast<unsigned char>(at[1])};
  }
  static void store(char* at, Bytes bytes) {
    at[0] = static_cast<char>(bytes.even);
    at[1] = static_cast<char>(bytes.odd);
  }
  static Bytes subtract(Bytes bytes, char c) {
    const auto less = static_cast<unsigned char>(c);
    return {static_cast<unsigned char>(bytes.even - less), static_cast<unsigned char>(bytes.odd - less)};
  }
  static Bytes pairs(char even, char odd) {
    return {static_cast<unsigned char>(even), static_cast<unsigned char>(odd)};
  }
  static Bytes orBytes(Bytes v, Bytes w) {
    return {static_cast<unsigned char>(v.even | w.even), static_cast<unsigned char>(v.odd | w.odd)};
  }
  using Mask = std::uint64_t;
  static Mask pair(bool even, bool odd) { return (even ? 1u : 0u) | (odd ? 2u : 0u); }
  static Mask equalBytes(Bytes v, Bytes w) { return pair(v.even == w.even, v.odd == w.odd); }
  static Mask below(Bytes bytes, unsigned count) { return pair(bytes.even < count, bytes.odd < count); }
  static Mask equal(Bytes bytes, char c) {
    const auto byte = static_cast<unsigned char>(c);
    return pair(bytes.even == byte, bytes.odd == byte);
  }
  static Mask either(Mask m, Mask n) { return m | n; }
  static Mask evenAndOddNot(Mask m, Mask n) { return (m & 1) | (~n & 2); }
  static std::uint64_t bitsOf(Mask m) { return m; }
  static std::uint32_t evenLowBits(const Bytes* offsets) {
    std::uint32_t bits = 0;
    for (unsigned k = 0; k < 32; ++k) {
      bits |= static_cast<std::uint32_t>(offsets[k].even & 1) << k;
    }
    return bits;
  }

  using Counts = std::uint32_t;
  static constexpr unsigned kCounts = 1;
  static Counts broadcast(std::uint32_t value) { return value; }
  static std::uint64_t equalCounts(const std::int32_t* at, Counts value) {
    return static_cast<std::uint32_t>(*at) == value ? 1 : 0;
  }
  using Lowest = std::uint32_t;
  static Lowest lowest(std::uint32_t value) { return value; }
  static Lowest lowerBelow(Lowest lanes, const std::int32_t* at) {
    const std::uint32_t below = static_cast<std::uint32_t>(*at) - 1;
    return below < lanes ? below : lanes;
  }
  static std::uint32_t lowestLane(Lowest lanes) { return lanes; }
  static constexpr unsigned kAddLanes = 64;
  static void addAll(std::int32_t* at, Counts add) {
    for (int bit = 0; bit < 64; ++bit) {
      at[bit] = plus(at[bit], add);
    }
  }
  static void addMasked(std::int32_t* at, std::uint64_t mask, Counts add) {
    if (std::popcount(mask) < 16) {
      for (; mask != 0; mask &= mask - 1) {
        std::int32_t& count = at[std::countr_zero(mask)];
        count = plus(count, add);
      }
      return;
    }
    for (int bit = 0; bit < 64; ++bit) {
      at[bit] = plus(at[bit], add & (0u - static_cast<std::uint32_t>((mask >> bit) & 1)));
    }
  }

  using Words = std::uint64_t;
  static constexpr unsigned kWords = 1;
  static Words loadWords(const std::uint64_t* at) { return *at; }
  static void storeWords(std::uint64_t* at, Words words) { *at = words; }
  static Words broadcastWord(std::uint64_t word) { return word; }
  static Words wordsAnd(Words v, Words w) { return v & w; }
  static Words wordsOr(Words v, Words w) { return v | w; }
  static Words wordsXor(Words v, Words w) { return v ^ w; }
  template <unsigned Bits>
  static Words shiftWordsUp(Words v) {
    return v << Bits;
  }
  template <unsigned Bits>
  static Words shiftWordsDown(Words v) {
    return v >> Bits;
  }
  static bool anyWordBit(Words v) { return v != 0; }
  static std::uint64_t extractBits(std::uint64_t x, std::uint64_t m) { return compressBits(x, m); }
};

}  // namespace
}  // namespace chemins
