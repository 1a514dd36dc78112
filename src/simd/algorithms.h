// Each operation of the SIMD tables written once, over the width-generic
// operations of a path `V` (simd/portable.cpp, sse2.cpp, avx2.cpp,
// avx512.cpp each define one and build their table from these templates):
//
//   Bytes, kBytes          a vector of kBytes bytes, kBytes even and dividing 64
//   load(p), store(p, v)   unaligned
//   subtract(v, c)         each byte less c, modulo 256
//   Mask                   one truth per byte of a vector
//   below(v, n)            byte < n, unsigned
//   equal(v, c)            byte == c
//   pairs(e, o)            e in every even byte, o in every odd one
//   orBytes(v, w)          each byte of v or the same byte of w, bitwise
//   equalBytes(v, w)       byte == the same byte of w
//   either(m, n)           m or n
//   evenAndOddNot(m, n)    m for the even bytes, not n for the odd ones
//   bitsOf(m)              bit k set when byte k holds
//   evenLowBits(o)         bit k: the lowest bit of byte 2k of the window
//                          whose 64 / kBytes vectors are o
//   Counts, kCounts        a vector of kCounts 32-bit counts
//   broadcast(x)           x in every lane
//   equalCounts(p, v)      bit k set when p[k] equals lane k of v
//   Lowest                 kCounts unsigned 32-bit values, in the path's own form
//   lowest(x)              x in every lane
//   lowerBelow(l, p)       lane k of l, or p[k] - 1 when that is smaller, both
//                          unsigned (so 0 and the negative counts are large)
//   lowestLane(l)          the smallest lane of l
//   kAddLanes              the counts one masked add covers (at most 64)
//   addAll(p, v)           p[k] += v for the kAddLanes counts from p
//   addMasked(p, m, v)     the same for the counts whose bit of m is set
//   Words, kWords          a vector of kWords 64-bit words, kWords a power of 2
//                          dividing 64
//   loadWords(p), storeWords(p, v)   unaligned
//   broadcastWord(x)       x in every lane
//   wordsAnd, wordsOr, wordsXor(v, w)
//   shiftWordsUp<n>(v), shiftWordsDown<n>(v)
//                          each word shifted by n bits, 0 < n < 64
//   exchangeLanes<s>(a, b) for s < kWords: the lanes of a whose index has bit
//                          s set trade places with the lanes of b that have it
//                          clear, lane k of a with lane k - s of b
//   anyWordBit(v)          whether some bit of v is set
//   extractBits(x, m)      the bits of x where m has a set bit, packed from
//                          bit 0 in their order (the paths with BMI2 have one
//                          instruction for it; the others, compressBits)
//
// Each path's file is compiled with its own instruction set, so everything
// here has internal linkage and calls no inline function of the standard
// library: a copy of one built for AVX2 must never be the one that the rest of
// the program links to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

namespace chemins {
namespace {

constexpr std::uint64_t kEvenBytes = 0x5555555555555555;

// For a path whose masked add looks its lane masks up: entry m holds, for
// each of the Lanes counts, all ones when bit k of m is set.
template <unsigned Lanes>
struct LaneMasks {
  alignas(64) std::int32_t lanes[1u << Lanes][Lanes];
};

template <unsigned Lanes>
constexpr LaneMasks<Lanes> makeLaneMasks() {
  LaneMasks<Lanes> table{};
  for (unsigned mask = 0; mask < (1u << Lanes); ++mask) {
    for (unsigned k = 0; k < Lanes; ++k) {
      table.lanes[mask][k] = ((mask >> k) & 1) != 0 ? -1 : 0;
    }
  }
  return table;
}

// A word of ones (inside a clique) needs no mask, and a part of a word with no
// bit set costs nothing.
template <class V>
void addMaskedWords(std::int32_t* to, const std::uint64_t* words, std::size_t first, std::size_t last,
                    std::uint32_t factor) {
  constexpr std::uint64_t kPart =
      V::kAddLanes == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << V::kAddLanes) - 1;
  const typename V::Counts add = V::broadcast(factor);
  for (std::size_t word = first; word < last; ++word) {
    const std::uint64_t bits = words[word];
    std::int32_t* lanes = to + 64 * word;
    if (bits == ~std::uint64_t{0}) {
      for (unsigned k = 0; k < 64; k += V::kAddLanes) {
        V::addAll(lanes + k, add);
      }
      continue;
    }
    for (unsigned k = 0; k < 64 && (bits >> k) != 0; k += V::kAddLanes) {
      const std::uint64_t part = (bits >> k) & kPart;
      if (part != 0) {
        V::addMasked(lanes + k, part, add);
      }
    }
  }
}

// The scalar steps of the words that end a range short of a whole vector.
struct OneWord {
  using Words = std::uint64_t;
  static constexpr unsigned kWords = 1;
  static Words loadWords(const std::uint64_t* at) { return *at; }
  static void storeWords(std::uint64_t* at, Words words) { *at = words; }
  static Words wordsAnd(Words a, Words b) { return a & b; }
  static Words wordsOr(Words a, Words b) { return a | b; }
  static Words wordsXor(Words a, Words b) { return a ^ b; }
  static bool anyWordBit(Words words) { return words != 0; }
};

// A carry-save adder: the sum of a, b and c is low + 2 high, bit by bit. `low`
// may be one of the inputs, which are taken by value.
template <class W>
[[gnu::always_inline]] inline void carrySave(typename W::Words& high, typename W::Words& low,
                                             typename W::Words a, typename W::Words b, typename W::Words c) {
  const typename W::Words either = W::wordsXor(a, b);
  high = W::wordsOr(W::wordsAnd(a, b), W::wordsAnd(either, c));
  low = W::wordsXor(either, c);
}

// The counters of the planes 1, 2, 4 and 8 of one vector of rows, and the column
// words added through them.
template <class W>
struct LowPlanes {
  typename W::Words ones, twos, fours, eights;
  const std::uint64_t* const* columns;
  std::size_t word;
  typename W::Words in(unsigned k) const { return W::loadWords(columns[k] + word); }
};

// Adds the words of columns first .. first + 3 to the ones and twos; returns
// the fours they carry.
template <class W>
[[gnu::always_inline]] inline typename W::Words addFour(LowPlanes<W>& planes, unsigned first) {
  typename W::Words twosA, twosB, fours;
  carrySave<W>(twosA, planes.ones, planes.ones, planes.in(first), planes.in(first + 1));
  carrySave<W>(twosB, planes.ones, planes.ones, planes.in(first + 2), planes.in(first + 3));
  carrySave<W>(fours, planes.twos, planes.twos, twosA, twosB);
  return fours;
}

// Adds the words of columns first .. first + 7; returns the eights carried.
template <class W>
[[gnu::always_inline]] inline typename W::Words addEight(LowPlanes<W>& planes, unsigned first) {
  const typename W::Words foursA = addFour(planes, first);
  const typename W::Words foursB = addFour(planes, first + 4);
  typename W::Words eights;
  carrySave<W>(eights, planes.fours, planes.fours, foursA, foursB);
  return eights;
}

// Adds the words at `word` of the kSlicedColumns columns to the counters of
// one vector of rows, `at` in each plane: Harley and Seal's tree of adders
// keeps the planes of 1 to 8 and carries one word of sixteens, which ripples
// up the planes above until nothing is carried.
template <class W>
[[gnu::always_inline]] inline void addSlicedAt(std::uint64_t* planes, std::size_t stride, unsigned planeCount,
                                               const std::uint64_t* const* columns, std::size_t word,
                                               std::size_t at) {
  LowPlanes<W> low{W::loadWords(planes + at),
                   W::loadWords(planes + stride + at),
                   W::loadWords(planes + 2 * stride + at),
                   W::loadWords(planes + 3 * stride + at),
                   columns,
                   word};
  const typename W::Words eightsA = addEight(low, 0);
  const typename W::Words eightsB = addEight(low, 8);
  typename W::Words carry;
  carrySave<W>(carry, low.eights, low.eights, eightsA, eightsB);
  W::storeWords(planes + at, low.ones);
  W::storeWords(planes + stride + at, low.twos);
  W::storeWords(planes + 2 * stride + at, low.fours);
  W::storeWords(planes + 3 * stride + at, low.eights);
  for (unsigned plane = 4; plane < planeCount && W::anyWordBit(carry); ++plane) {
    std::uint64_t* const bits = planes + plane * stride + at;
    const typename W::Words held = W::loadWords(bits);
    W::storeWords(bits, W::wordsXor(held, carry));
    carry = W::wordsAnd(held, carry);
  }
}

// The columns' words that addSlicedColumns asks the cache for ahead of their
// add: sixteen columns read side by side are more streams than the
// processor's own look-ahead follows. A line asked for past a column's end is
// a hint the processor may drop, never a fault.
constexpr std::size_t kPrefetchWords = 32;

inline void prefetchColumns(const std::uint64_t* const* columns, std::size_t word) {
  for (unsigned k = 0; k < kSlicedColumns; ++k) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(columns[k] + word) +
                                                     kPrefetchWords * sizeof(std::uint64_t)));
  }
}

// Whole vectors of rows, then the words left one at a time; the columns'
// lines asked for once each, a line being 8 words.
template <class V>
void addSlicedColumns(std::uint64_t* planes, std::size_t stride, unsigned planeCount,
                      const std::uint64_t* const* columns, std::size_t first, std::size_t last) {
  std::size_t word = first;
  for (; word + V::kWords <= last; word += V::kWords) {
    if ((word - first) % 8 == 0) {
      prefetchColumns(columns, word);
    }
    addSlicedAt<V>(planes, stride, planeCount, columns, word, word - first);
  }
  for (; word < last; ++word) {
    addSlicedAt<OneWord>(planes, stride, planeCount, columns, word, word - first);
  }
}

template <class V>
WindowMasks classifyWindow(const char* bytes) {
  WindowMasks masks{0, 0, 0, 0};
  for (unsigned at = 0; at < kWindowBytes; at += V::kBytes) {
    const typename V::Bytes block = V::load(bytes + at);
    const typename V::Bytes offsets = V::subtract(block, '0');
    masks.digits |= V::bitsOf(V::below(offsets, 10)) << at;
    masks.bits |= V::bitsOf(V::below(offsets, 2)) << at;
    masks.ones |= V::bitsOf(V::equal(offsets, 1)) << at;
    masks.lineFeeds |= V::bitsOf(V::equal(block, '\n')) << at;
  }
  return masks;
}

// The rule of a plain number: a 0 or a 1 followed by one non-digit (and not a
// line feed, for a caller that stays on one line). Such a digit is a whole
// number, and the byte after it is the one the reader skips after every
// number. Byte 2k of the result holds when the digit of number k is a 0 or a
// 1, byte 2k + 1 when the byte after it separates: number k is plain when both
// hold. `ones` gets bit k set when the digit of number k is a 1 (when it is a
// 0 or a 1).
template <class V, bool InLine>
[[gnu::always_inline]] inline std::uint64_t plainBytes(const char* bytes, std::uint32_t& ones) {
  constexpr unsigned kBlocks = kWindowBytes / V::kBytes;
  typename V::Bytes offsets[kBlocks];
  std::uint64_t plain = 0;
  for (unsigned block = 0; block < kBlocks; ++block) {
    const typename V::Bytes at = V::load(bytes + V::kBytes * block);
    offsets[block] = V::subtract(at, '0');
    typename V::Mask ends = V::below(offsets[block], 10);
    if (InLine) {
      ends = V::either(ends, V::equal(at, '\n'));
    }
    const typename V::Mask good = V::evenAndOddNot(V::below(offsets[block], 2), ends);
    plain |= V::bitsOf(good) << (V::kBytes * block);
  }
  ones = V::evenLowBits(offsets);
  return plain;
}

// Most windows hold only "0 ", "1 ", "0\n" and "1\n": every digit byte is
// '0' or '1' once its lowest bit is set, every separator byte a set of the
// bits of ' ' | '\n' (a space, a line feed or another byte below '0'), or, for
// a caller that stays on one line, of ' ' | '"'. One OR and one comparison a
// vector tell such a window, where the plain rule takes four comparisons;
// every window it takes is plain, and any other goes to the plain rule. Its
// ones come from the bytes themselves, '0' being even.
template <class V, bool InLine>
[[gnu::always_inline]] inline bool usualWindow(const char* bytes, std::uint32_t& ones) {
  constexpr unsigned kBlocks = kWindowBytes / V::kBytes;
  const typename V::Bytes set = V::pairs(0x01, InLine ? 0x02 : 0x2A);
  const typename V::Bytes want = V::pairs('1', InLine ? 0x22 : 0x2A);
  typename V::Bytes blocks[kBlocks];
  std::uint64_t usual = 0;
  for (unsigned block = 0; block < kBlocks; ++block) {
    blocks[block] = V::load(bytes + V::kBytes * block);
    usual |= V::bitsOf(V::equalBytes(V::orBytes(blocks[block], set), want)) << (V::kBytes * block);
  }
  ones = V::evenLowBits(blocks);
  return usual == ~std::uint64_t{0};
}

// One window by the plain rule, the usual window's test first.
template <class V, bool InLine>
[[gnu::always_inline]] inline bool plainWindow(const char* at, std::uint32_t& ones) {
  return usualWindow<V, InLine>(at, ones) || plainBytes<V, InLine>(at, ones) == ~std::uint64_t{0};
}

template <class V, bool InLine>
std::size_t plainWindows(const char* bytes, std::size_t windows, std::uint32_t* ones) {
  std::size_t window = 0;
  while (window < windows && plainWindow<V, InLine>(bytes + kWindowBytes * window, ones[window])) {
    ++window;
  }
  return window;
}

// The 1s of a run's word, noted: where the first and the last word with a 1
// stand, those words, and the 1s counted.
struct RunOnes {
  std::size_t first = 0;
  std::size_t last = 0;
  std::uint64_t firstBits = 0;
  std::uint64_t lastBits = 0;
  std::uint32_t count = 0;
};

// The word's bits go from bit `shift` of words[word] on, those pushed past it
// to the next word, which is written only when some are set.
[[gnu::always_inline]] inline void orRunWord(std::uint64_t* words, unsigned shift, std::size_t word,
                                             std::uint64_t bits, RunOnes& ones) {
  if (bits == 0) {
    return;
  }
  words[word] |= bits << shift;
  if (shift != 0 && (bits >> (64 - shift)) != 0) {
    words[word + 1] |= bits >> (64 - shift);
  }
  if (ones.count == 0) {
    ones.first = word;
    ones.firstBits = bits;
  }
  ones.last = word;
  ones.lastBits = bits;
  ones.count += static_cast<std::uint32_t>(__builtin_popcountll(bits));
}

// Two windows a word; a window that is not plain ends the run, the one before
// it alone in its word when it is the first of a pair.
template <class V>
PlainRun plainRun(const char* bytes, std::size_t windows, std::uint64_t* words, unsigned shift) {
  RunOnes ones;
  std::size_t window = 0;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  for (; window + 2 <= windows; window += 2) {
    if (!plainWindow<V, false>(bytes + kWindowBytes * window, low)) {
      break;
    }
    if (!plainWindow<V, false>(bytes + kWindowBytes * (window + 1), high)) {
      orRunWord(words, shift, window / 2, low, ones);
      ++window;
      break;
    }
    orRunWord(words, shift, window / 2, low | std::uint64_t{high} << 32, ones);
  }
  if (window + 1 == windows && plainWindow<V, false>(bytes + kWindowBytes * window, low)) {
    orRunWord(words, shift, window / 2, low, ones);
    ++window;
  }
  if (ones.count == 0) {
    return PlainRun{window, 0, 0, 0};
  }
  return PlainRun{window, ones.count,
                  static_cast<std::uint32_t>(64 * ones.first) +
                      static_cast<std::uint32_t>(__builtin_ctzll(ones.firstBits)),
                  static_cast<std::uint32_t>(64 * ones.last) +
                      static_cast<std::uint32_t>(63 - __builtin_clzll(ones.lastBits))};
}

// The bits of x where m has a set bit, packed from bit 0 in their order,
// without BMI2: each round moves the bits that still have 2^round clear bits
// of m below them (counted mod 2^(round + 1)) down by 2^round, the rounds'
// movers found from a parallel prefix of the clear bits (Hacker's Delight,
// 7-4).
inline std::uint64_t compressBits(std::uint64_t x, std::uint64_t m) {
  x &= m;
  std::uint64_t below = ~m << 1;
  for (unsigned round = 0; round < 6; ++round) {
    std::uint64_t parity = below ^ (below << 1);
    for (unsigned shift = 2; shift < 64; shift *= 2) {
      parity ^= parity << shift;
    }
    const std::uint64_t movers = parity & m;
    m = (m ^ movers) | (movers >> (1u << round));
    const std::uint64_t moved = x & movers;
    x = (x ^ moved) | (moved >> (1u << round));
    below &= ~parity;
  }
  return x;
}

// What the number reader needs of each byte of a block of 64, bit k for byte k.
// Most blocks hold only 0s, 1s and white space, which the first three tell;
// the others are told again whole.
struct NumberMasks {
  std::uint64_t bits;    // a 0 or a 1
  std::uint64_t ones;    // a 1
  std::uint64_t blanks;  // white space to the conversion: ' ', '\t' to '\r'
  std::uint64_t digits;
  std::uint64_t signs;  // + or -
  std::uint64_t minus;
};

template <class V>
[[gnu::always_inline]] inline NumberMasks classifyBits(const char* bytes) {
  NumberMasks masks{0, 0, 0, 0, 0, 0};
  for (unsigned at = 0; at < kWindowBytes; at += V::kBytes) {
    const typename V::Bytes block = V::load(bytes + at);
    const typename V::Bytes offsets = V::subtract(block, '0');
    masks.bits |= V::bitsOf(V::below(offsets, 2)) << at;
    masks.ones |= V::bitsOf(V::equal(offsets, 1)) << at;
    masks.blanks |= V::bitsOf(V::either(V::equal(block, ' '), V::below(V::subtract(block, '\t'), 5))) << at;
  }
  masks.digits = masks.bits;
  return masks;
}

template <class V>
[[gnu::always_inline]] inline void classifyOthers(const char* bytes, NumberMasks& masks) {
  masks.digits = masks.signs = masks.minus = 0;
  for (unsigned at = 0; at < kWindowBytes; at += V::kBytes) {
    const typename V::Bytes block = V::load(bytes + at);
    masks.digits |= V::bitsOf(V::below(V::subtract(block, '0'), 10)) << at;
    const std::uint64_t minus = V::bitsOf(V::equal(block, '-'));
    masks.minus |= minus << at;
    masks.signs |= (minus | V::bitsOf(V::equal(block, '+'))) << at;
  }
}

// What the blocks before the current one end with: whether their last byte is
// a digit, a 1, a sign, part of a number (a digit or a sign), and the carry of
// the add that marks the negative numbers.
struct NumberCarries {
  std::uint64_t digit = 0;
  std::uint64_t one = 0;
  std::uint64_t sign = 0;
  std::uint64_t inNumber = 0;
  std::uint64_t add = 0;
};

// A block's numbers, each marked at the byte after its last digit, which is
// white space; `stop` holds the bytes from which the reader must take over.
struct BlockNumbers {
  std::uint64_t ends;
  std::uint64_t ones;      // at the ends: the number's last digit is a 1
  std::uint64_t negative;  // at the ends: the number opened with '-'
  std::uint64_t stop;
};

// A number the conversion reads alike in any layout: white space, an optional
// sign, digits that are all 0 but the last, a 0 or a 1, then a byte of white
// space, which the reader skips. Everything else stops the block there: a byte
// that is none of these, a sign after a digit or a sign (the skipped byte, or
// a failed conversion), a sign not followed by a digit, a digit from 2 to 9, a
// digit after a 1. A negative number is told by adding its sign's bit to its
// run of digits and sign: the carry runs through it to the byte after it, and
// on to the next block when it reaches the last byte.
inline BlockNumbers numbersOfBlock(const NumberMasks& m, NumberCarries& carries) {
  const std::uint64_t inNumber = m.digits | m.signs;
  const std::uint64_t afterNumber = inNumber << 1 | carries.inNumber;
  const std::uint64_t afterDigit = m.digits << 1 | carries.digit;
  const std::uint64_t afterOne = m.ones << 1 | carries.one;
  const std::uint64_t afterSign = m.signs << 1 | carries.sign;
  BlockNumbers block;
  block.stop = ~(inNumber | m.blanks) | (m.signs & afterNumber) | (afterSign & ~m.digits) |
               (m.digits & ~m.bits) | (afterOne & m.digits);
  block.ends = m.blanks & afterDigit;
  block.ones = afterOne;
  const std::uint64_t opening = m.minus & ~afterNumber;
  const std::uint64_t partial = inNumber + opening;
  const std::uint64_t sum = partial + carries.add;
  block.negative = sum & ~inNumber;
  carries.add = (partial < inNumber || sum < partial) ? 1 : 0;
  carries.digit = m.digits >> 63;
  carries.one = m.ones >> 63;
  carries.sign = m.signs >> 63;
  carries.inNumber = inNumber >> 63;
  return block;
}

// The same for a block of 0s, 1s and white space only, after one that leaves
// no sign and no negative number open: the rules that concern signs and other
// digits cannot hold.
inline BlockNumbers numbersOfBitsBlock(const NumberMasks& m, NumberCarries& carries) {
  const std::uint64_t afterOne = m.ones << 1 | carries.one;
  BlockNumbers block;
  block.stop = afterOne & m.bits;
  block.ends = m.blanks & (m.bits << 1 | carries.digit);
  block.ones = afterOne;
  block.negative = 0;
  carries.digit = carries.inNumber = m.bits >> 63;
  carries.one = m.ones >> 63;
  return block;
}

// The cells' 1s appended to an array of words, at most 32 at a time: the
// word being filled is held, and stored at every append, whether it is full
// or not, so that no branch waits on how many numbers a block held.
struct CellBits {
  std::uint64_t* ones;
  std::uint64_t held = 0;
};

[[gnu::always_inline]] inline void appendOnes(CellBits& cells, std::size_t numbers, std::uint64_t bits,
                                              std::size_t count) {
  const auto shift = static_cast<unsigned>(numbers % 64);
  const std::uint64_t all = cells.held | bits << shift;
  cells.ones[numbers / 64] = all;
  // The bits past a full word, shifted in two steps since shift may be 0.
  cells.held = shift + count >= 64 ? (bits >> 1) >> (63 - shift) : all;
}

// The -1s, rare, set one by one in words cleared beforehand.
inline void markMinusOnes(std::uint64_t* minusOnes, std::size_t numbers, std::uint64_t bits) {
  for (; bits != 0; bits &= bits - 1) {
    const std::size_t k = numbers + static_cast<std::size_t>(__builtin_ctzll(bits));
    minusOnes[k / 64] |= std::uint64_t{1} << (k % 64);
  }
}

// The lowest `count` set bits of `bits`, which has more.
inline std::uint64_t lowestBits(std::uint64_t bits, std::uint64_t count) {
  std::uint64_t kept = 0;
  for (; count != 0; --count) {
    kept |= bits & (0 - bits);
    bits &= bits - 1;
  }
  return kept;
}

// Whole blocks of 64 bytes, at fixed offsets from `bytes`, each classified
// once; what a block carries over to the next is a few bits. Stops at the
// first block that holds a stop, once `most` numbers are taken, when the
// bytes end, or after a block of 32 numbers: the usual layout again (after a
// -1, or the CR LF that ends a column), which the caller reads faster as
// plain windows.
template <class V>
NumberRun readNumbers(const char* bytes, std::size_t length, std::size_t most, std::uint64_t* ones,
                      std::uint64_t* minusOnes) {
  // Every number takes two bytes at least, its last digit and the byte after.
  const std::size_t words = ((length / 2 < most ? length / 2 : most) + 63) / 64;
  for (std::size_t word = 0; word < words; ++word) {
    minusOnes[word] = 0;
  }
  NumberCarries carries;
  CellBits cells{ones};
  NumberRun run{0, 0};
  for (std::size_t at = 0; at + kWindowBytes <= length && run.numbers < most; at += kWindowBytes) {
    NumberMasks masks = classifyBits<V>(bytes + at);
    const bool onlyBits =
        ((masks.bits | masks.blanks) == ~std::uint64_t{0}) & ((carries.add | carries.sign) == 0);
    if (onlyBits && most - run.numbers >= 32) {
      // The usual block of any layout: no -1, and room for all it holds.
      const BlockNumbers block = numbersOfBitsBlock(masks, carries);
      const std::uint64_t ends =
          block.stop == 0 ? block.ends : block.ends & ((std::uint64_t{1} << __builtin_ctzll(block.stop)) - 1);
      const auto count = static_cast<std::size_t>(__builtin_popcountll(ends));
      appendOnes(cells, run.numbers, V::extractBits(block.ones, ends), count);
      run.numbers += count;
      if (ends != 0) {
        run.bytes = at + kWindowBytes - static_cast<std::size_t>(__builtin_clzll(ends));
      }
      if ((block.stop | (count & 32)) != 0) {
        break;
      }
      continue;
    }
    if (!onlyBits) {
      classifyOthers<V>(bytes + at, masks);
    }
    const BlockNumbers block = onlyBits ? numbersOfBitsBlock(masks, carries) : numbersOfBlock(masks, carries);
    std::uint64_t ends = block.ends;
    if (block.stop != 0) {
      ends &= (std::uint64_t{1} << __builtin_ctzll(block.stop)) - 1;
    }
    auto count = static_cast<std::size_t>(__builtin_popcountll(ends));
    if (count > most - run.numbers) {
      count = most - run.numbers;
      ends = lowestBits(ends, count);
    }
    std::uint64_t taken = V::extractBits(block.ones, ends);
    if ((block.negative & ends) != 0) {
      const std::uint64_t negative = taken & V::extractBits(block.negative, ends);
      markMinusOnes(minusOnes, run.numbers, negative);
      taken &= ~negative;
    }
    appendOnes(cells, run.numbers, taken, count);
    run.numbers += count;
    if (ends != 0) {
      run.bytes = at + kWindowBytes - static_cast<std::size_t>(__builtin_clzll(ends));
    }
    if (block.stop != 0 || count == 32) {
      break;
    }
  }
  if (run.numbers % 64 != 0) {
    ones[run.numbers / 64] = cells.held;
  }
  return run;
}

template <class V>
std::int32_t nextEqual(const std::int32_t* counts, std::int32_t begin, std::int32_t end, std::int32_t value) {
  constexpr auto kLanes = static_cast<std::int32_t>(V::kCounts);
  const typename V::Counts wanted = V::broadcast(static_cast<std::uint32_t>(value));
  std::int32_t point = begin;
  for (; point <= end - kLanes; point += kLanes) {
    const std::uint64_t equal = V::equalCounts(counts + point, wanted);
    if (equal != 0) {
      return point + static_cast<std::int32_t>(__builtin_ctzll(equal));
    }
  }
  while (point < end && counts[point] != value) {
    ++point;
  }
  return point;
}

// The counts forEachNonzero tests at once, and the bits of a group's mask
// that a walk keeping to one parity sets (every other count), from its
// first count or from its second.
constexpr std::int32_t kGroupCounts = 16;
constexpr std::uint64_t kEveryCount = 0xFFFF;
constexpr std::uint64_t kEvenCounts = 0x5555;
constexpr std::uint64_t kOddCounts = 0xAAAA;

// Bit k set when counts[k] is not 0, for the kGroupCounts counts from `counts`.
template <class V>
[[gnu::always_inline]] inline std::uint64_t nonzeroInGroup(const std::int32_t* counts) {
  constexpr auto kLanes = static_cast<std::int32_t>(V::kCounts);
  const typename V::Counts zero = V::broadcast(0);
  std::uint64_t zeros = 0;
  for (std::int32_t lane = 0; lane < kGroupCounts; lane += kLanes) {
    zeros |= V::equalCounts(counts + lane, zero) << lane;
  }
  return zeros ^ kEveryCount;
}

// The search visits the nonzero counts of every layer, once per source: a call
// through a table per layer would be cheap, but the visit is the caller's own
// code, so layered_search.cpp instantiates this one inline, with the SSE2
// steps (else the portable ones). Calls visit(point, count) for every point of
// [begin, end) whose count is not 0, ascending. The counts are tested 16 at a
// time, so that a run of zeros (half the points of a walk that keeps to one
// parity) costs next to nothing, and a group's set bits are found one by one,
// whose last one the processor cannot foresee, once per group instead of once
// per vector. A group whose counts are all nonzero, or every other one, is
// visited at a fixed stride instead, with no bit to find: a dense layer, and
// every layer of a walk that keeps to one parity, are made of them.
template <class V, class Visit>
[[gnu::always_inline]] inline void forEachNonzero(const std::int32_t* counts, std::int32_t begin,
                                                  std::int32_t end, Visit&& visit) {
  std::int32_t point = begin;
  for (; point <= end - kGroupCounts; point += kGroupCounts) {
    std::uint64_t nonzero = nonzeroInGroup<V>(counts + point);
    if (nonzero == kEveryCount || nonzero == kEvenCounts || nonzero == kOddCounts) {
      const std::int32_t stride = nonzero == kEveryCount ? 1 : 2;
      for (std::int32_t at = point + (nonzero == kOddCounts ? 1 : 0); at < point + kGroupCounts;
           at += stride) {
        visit(at, static_cast<std::uint32_t>(counts[at]));
      }
      continue;
    }
    for (; nonzero != 0; nonzero &= nonzero - 1) {
      const std::int32_t at = point + static_cast<std::int32_t>(__builtin_ctzll(nonzero));
      visit(at, static_cast<std::uint32_t>(counts[at]));
    }
  }
  for (; point < end; ++point) {
    if (counts[point] != 0) {
      visit(point, static_cast<std::uint32_t>(counts[point]));
    }
  }
}

// A count c is taken as c - 1 read unsigned, which puts 0, the negative counts
// and those from the ceiling on at ceiling - 1 or past it: the smallest of
// them, capped at ceiling - 1, plus 1, is the answer. Four sets of lanes keep
// four chains of comparisons apart, so that none waits on the last.
template <class V>
std::int32_t lowestPositive(const std::int32_t* counts, std::int32_t begin, std::int32_t end,
                            std::int32_t ceiling) {
  constexpr auto kLanes = static_cast<std::int32_t>(V::kCounts);
  const std::uint32_t cap = static_cast<std::uint32_t>(ceiling) - 1;
  typename V::Lowest lanes[4] = {V::lowest(cap), V::lowest(cap), V::lowest(cap), V::lowest(cap)};
  std::int32_t point = begin;
  for (; point <= end - 4 * kLanes; point += 4 * kLanes) {
    for (std::int32_t set = 0; set < 4; ++set) {
      lanes[set] = V::lowerBelow(lanes[set], counts + point + set * kLanes);
    }
  }
  for (; point <= end - kLanes; point += kLanes) {
    lanes[0] = V::lowerBelow(lanes[0], counts + point);
  }
  std::uint32_t lowest = cap;
  for (const typename V::Lowest& set : lanes) {
    const std::uint32_t lane = V::lowestLane(set);
    lowest = lane < lowest ? lane : lowest;
  }
  for (; point < end; ++point) {
    const std::uint32_t below = static_cast<std::uint32_t>(counts[point]) - 1;
    lowest = below < lowest ? below : lowest;
  }
  return static_cast<std::int32_t>(lowest + 1);
}

constexpr bool endsPlainText(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Names are a few bytes long, and copied once per edge printed: a call through
// a table would cost more than the copy. names_file.cpp instantiates this one
// inline, with the SSE2 steps that every x86-64 processor has (else the
// portable ones). How many characters open `text` before its first carriage
// return, line feed or zero byte, at most `limit` and at most `available`;
// they are copied to `to`, which may also get bytes past that count, within
// `room`.
template <class V>
std::size_t copyPlain(const char* text, std::size_t available, std::size_t limit, char* to,
                      std::size_t room) {
  std::size_t length = 0;
  while (length < limit && length + V::kBytes <= available && length + V::kBytes <= room) {
    const typename V::Bytes block = V::load(text + length);
    V::store(to + length, block);
    const std::uint64_t stops =
        V::bitsOf(V::either(V::either(V::equal(block, '\r'), V::equal(block, '\n')), V::equal(block, '\0')));
    if (stops != 0) {
      const std::size_t plain = length + static_cast<std::size_t>(__builtin_ctzll(stops));
      return plain < limit ? plain : limit;
    }
    length += V::kBytes;
  }
  for (; length < limit && length < available && !endsPlainText(text[length]); ++length) {
    to[length] = text[length];
  }
  return length < limit ? length : limit;
}

// The tile's rounds, as in a plain transpose: bit r of word c goes to bit c
// of word r by swapping ever smaller square blocks, the blocks of Half x Half
// bits off the diagonal of each 2 Half x 2 Half block trading places; x holds
// words k, y words k + Half. Within each pair of Half-bit fields of a word,
// kept holds the low one.
template <unsigned Half>
constexpr std::uint64_t kLowFields = ~std::uint64_t{0} / ((std::uint64_t{1} << Half) + 1);

template <class V, unsigned Half>
[[gnu::always_inline]] inline void swapBitBlocks(typename V::Words& x, typename V::Words& y) {
  const typename V::Words swap =
      V::wordsAnd(V::wordsXor(V::template shiftWordsDown<Half>(x), y), V::broadcastWord(kLowFields<Half>));
  y = V::wordsXor(y, swap);
  x = V::wordsXor(x, V::template shiftWordsUp<Half>(swap));
}

// The rounds from Half down to kWords, whose words lie in different vectors
// of the tile in its own order.
template <class V, unsigned Half>
[[gnu::always_inline]] inline void roundsAcrossVectors(typename V::Words* tile) {
  if constexpr (Half >= V::kWords) {
    constexpr unsigned kApart = Half / V::kWords;
    for (unsigned k = 0; k < 64 / V::kWords; ++k) {
      if ((k & kApart) == 0) swapBitBlocks<V, Half>(tile[k], tile[k + kApart]);
    }
    roundsAcrossVectors<V, Half / 2>(tile);
  }
}

// kWords vectors from `group` on taken as a square of words, vector j holding
// row j, transposed: word i of vector j trades places with word j of vector i.
template <class V, unsigned Step>
[[gnu::always_inline]] inline void transposeLanes(typename V::Words* group) {
  if constexpr (Step < V::kWords) {
    for (unsigned j = 0; j < V::kWords; ++j) {
      if ((j & Step) == 0) V::template exchangeLanes<Step>(group[j], group[j + Step]);
    }
    transposeLanes<V, 2 * Step>(group);
  }
}

// The rounds below kWords once each group of kWords vectors is transposed as
// a square: word g kWords^2 + i kWords + j is then lane i of vector
// g kWords + j, so that the words these rounds pair lie in different vectors,
// Half apart, at the same lane.
template <class V, unsigned Half>
[[gnu::always_inline]] inline void roundsWithinGroups(typename V::Words* tile) {
  if constexpr (Half >= 1) {
    for (unsigned k = 0; k < 64 / V::kWords; ++k) {
      if ((k & Half) == 0) swapBitBlocks<V, Half>(tile[k], tile[k + Half]);
    }
    roundsWithinGroups<V, Half / 2>(tile);
  }
}

// Whether `upper` is `lower` transposed, 64 words each: bit r of lower[c]
// equal to bit c of upper[r] for every r and c. The lower tile takes every
// round of the transpose, the first as its words are loaded; both take the
// transposition of their groups of words that lines up the last rounds' pairs,
// so that they are compared in the same order, the upper one group by group.
// (A plain loop of loads would be made a copy of both tiles to the stack.)
template <class V>
bool tileMirrors(const std::uint64_t* lower, const std::uint64_t* upper) {
  constexpr unsigned kVectors = 64 / V::kWords;
  constexpr unsigned kHalf = kVectors / 2;
  typename V::Words l[kVectors];
  for (unsigned k = 0; k < kHalf; ++k) {
    l[k] = V::loadWords(lower + V::kWords * k);
    l[k + kHalf] = V::loadWords(lower + V::kWords * (k + kHalf));
    swapBitBlocks<V, 32>(l[k], l[k + kHalf]);
  }
  roundsAcrossVectors<V, 16>(l);
  for (unsigned group = 0; group < kVectors; group += V::kWords) {
    transposeLanes<V, 1>(l + group);
  }
  roundsWithinGroups<V, V::kWords / 2>(l);
  typename V::Words differ = V::broadcastWord(0);
  for (unsigned group = 0; group < kVectors; group += V::kWords) {
    typename V::Words u[V::kWords];
    for (unsigned j = 0; j < V::kWords; ++j) {
      u[j] = V::loadWords(upper + V::kWords * (group + j));
    }
    transposeLanes<V, 1>(u);
    for (unsigned j = 0; j < V::kWords; ++j) {
      differ = V::wordsOr(differ, V::wordsXor(l[group + j], u[j]));
    }
  }
  return !V::anyWordBit(differ);
}

template <class V>
constexpr SimdKernels kernelsOf(SimdPath path, const char* name) {
  return SimdKernels{path,
                     name,
                     addMaskedWords<V>,
                     addSlicedColumns<V>,
                     classifyWindow<V>,
                     plainWindows<V, false>,
                     plainWindows<V, true>,
                     plainRun<V>,
                     readNumbers<V>,
                     nextEqual<V>,
                     lowestPositive<V>,
                     tileMirrors<V>};
}

}  // namespace
}  // namespace chemins
