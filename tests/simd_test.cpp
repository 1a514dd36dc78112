// Each SIMD path, forced, against the portable one and against plain
// transcriptions of the rules: the masked add on a table of column shapes, the
// add of columns into counters kept bit by bit, the window classification and
// the plain-number rule on edge and random windows, the search of an equal
// count and of the lowest positive one, the mirror of a tile of bits; and the
// copy of plain name bytes and the visit of nonzero counts, which the names
// and the search make inline.
#include "simd/simd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "simd/algorithms.h"
#include "simd/portable_steps.h"
#include "support.h"
#if defined(__SSE2__)
#include "simd/sse2_steps.h"
#endif

namespace chemins {
namespace {

// Each path forced in turn; one that this processor or this build cannot run
// is reported as skipped.
struct EachPath : ::testing::TestWithParam<SimdPath> {
  void SetUp() override {
    if (!simdAvailable(GetParam())) {
      GTEST_SKIP() << "path not available on this processor or in this build";
    }
    ASSERT_EQ(resolvePath(GetParam()), GetParam());
  }
  const SimdKernels& kernels() const { return simdKernels(GetParam()); }
  const SimdKernels& portable() const { return simdKernels(SimdPath::Portable); }
};

// A column of bits: which words of it the add covers, and which bits are set.
struct ColumnShape {
  const char* name;
  std::size_t first;
  std::size_t last;
  std::vector<std::uint64_t> words;
};

constexpr std::uint64_t kAll = ~std::uint64_t{0};

std::vector<ColumnShape> columnShapes() {
  return {
      {"empty span", 1, 1, {kAll, kAll, kAll}},
      {"no bit set", 0, 3, {0, 0, 0}},
      {"one bit, first row", 0, 1, {1}},
      {"one bit, row 63", 0, 1, {std::uint64_t{1} << 63}},
      {"one bit in each lane's edge", 0, 1, {0x8001800180018001}},
      {"a full word", 0, 1, {kAll}},
      {"full words around a sparse one", 0, 3, {kAll, 0x10, kAll}},
      {"a span ending mid-word", 0, 2, {kAll, 0x0000000FFFFFFFFF}},
      {"a span starting past the first word", 1, 3, {kAll, 0xFFFF000000000000, 0x7}},
      {"the last row of 130 points", 2, 3, {0, 0, 0x2}},
      {"the last row of 64 points", 0, 1, {std::uint64_t{1} << 63}},
      {"15 bits", 0, 1, {0x0000000000007FFF}},
      {"16 bits", 0, 1, {0x8000000000007FFF}},
      {"17 bits spread", 0, 1, {0x1111111111111111 | 0x8000}},
      {"alternating", 0, 2, {0xAAAAAAAAAAAAAAAA, 0x5555555555555555}},
      {"a byte of ones per word", 0, 4, {0xFF, 0xFF00, 0xFF00000000000000, 0x0000FF0000000000}},
  };
}

// to[r] += factor for every set bit r of the words in [first, last), literally.
std::vector<std::int32_t> literalAdd(std::vector<std::int32_t> to, const ColumnShape& shape,
                                     std::uint32_t factor) {
  for (std::size_t word = shape.first; word < shape.last; ++word) {
    for (unsigned bit = 0; bit < 64; ++bit) {
      if ((shape.words[word] >> bit) & 1) {
        std::int32_t& count = to[64 * word + bit];
        count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + factor);
      }
    }
  }
  return to;
}

// Counts from every starting alignment, so that no path leans on where the
// search happens to put them.
TEST_P(EachPath, MaskedAddOnEachColumnShape) {
  std::mt19937 random(11);
  for (const ColumnShape& shape : columnShapes()) {
    for (const std::uint32_t factor : {1u, 3u, 0xFFFFFFFFu, 0x80000000u}) {
      for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        std::vector<std::int32_t> counts(64 * shape.words.size() + offset);
        for (auto& count : counts) count = static_cast<std::int32_t>(random());
        std::vector<std::int32_t> fast = counts;
        std::vector<std::int32_t> plain = counts;
        kernels().addMaskedWords(fast.data() + offset, shape.words.data(), shape.first, shape.last, factor);
        portable().addMaskedWords(plain.data() + offset, shape.words.data(), shape.first, shape.last, factor);
        const std::vector<std::int32_t> head(counts.begin(), counts.begin() + static_cast<long>(offset));
        std::vector<std::int32_t> expected(counts.begin() + static_cast<long>(offset), counts.end());
        expected = literalAdd(expected, shape, factor);
        expected.insert(expected.begin(), head.begin(), head.end());
        EXPECT_EQ(fast, expected) << shape.name << ", factor " << factor << ", offset " << offset;
        EXPECT_EQ(plain, expected) << shape.name << " (portable), factor " << factor;
      }
    }
  }
}

TEST_P(EachPath, MaskedAddOnRandomWords) {
  std::mt19937_64 random(12);
  for (int round = 0; round < 300; ++round) {
    ColumnShape shape{"random", 0, 0, std::vector<std::uint64_t>(1 + random() % 6)};
    for (auto& word : shape.words) {
      const auto density = random() % 4;
      word = density == 0   ? random()
             : density == 1 ? random() & random() & random()
             : density == 2 ? kAll
                            : 0;
    }
    shape.first = random() % shape.words.size();
    shape.last = shape.first + random() % (shape.words.size() - shape.first + 1);
    const auto factor = static_cast<std::uint32_t>(random());
    std::vector<std::int32_t> counts(64 * shape.words.size());
    for (auto& count : counts) count = static_cast<std::int32_t>(random());
    std::vector<std::int32_t> fast = counts;
    kernels().addMaskedWords(fast.data(), shape.words.data(), shape.first, shape.last, factor);
    ASSERT_EQ(fast, literalAdd(counts, shape, factor)) << "round " << round;
  }
}

// Counters kept bit by bit for the rows of the words [first, first + words),
// as addSlicedColumns takes them: plane p at p x stride, bit p of the count of
// row 64 (first + w) + k in bit k of word w.
struct SlicedCounters {
  std::size_t words;
  std::size_t stride;
  std::vector<std::uint64_t> planes;
};

std::uint32_t countAt(const SlicedCounters& counters, unsigned planeCount, std::size_t row) {
  std::uint32_t count = 0;
  for (unsigned plane = 0; plane < planeCount; ++plane) {
    count |=
        static_cast<std::uint32_t>((counters.planes[plane * counters.stride + row / 64] >> (row % 64)) & 1)
        << plane;
  }
  return count;
}

void setCount(SlicedCounters& counters, unsigned planeCount, std::size_t row, std::uint32_t count) {
  for (unsigned plane = 0; plane < planeCount; ++plane) {
    std::uint64_t& word = counters.planes[plane * counters.stride + row / 64];
    word = (word & ~(std::uint64_t{1} << (row % 64))) | (std::uint64_t{(count >> plane) & 1} << (row % 64));
  }
}

// How the counters start, and how the columns' bits are drawn.
enum class Start { Zero, Random, AllButTheTop };
enum class Bits { Random, Sparse, Ones };

struct SlicedCase {
  const char* name;
  std::size_t first;
  std::size_t last;
  unsigned planeCount;
  Start start;
  Bits bits;
};

// Ranges that start and end within a vector of every path and past its last
// whole one; counts from 0, random, and with every bit but the top one set
// (an add of columns of ones then carries through every plane). Each plane holds two
// words past the range, and a plane past the last, with random bits that
// must stay as they were.
TEST_P(EachPath, SlicedAddCountsTheColumnsBitsOfEachRow) {
  const SlicedCase cases[] = {
      {"one word", 0, 1, 5, Start::Random, Bits::Random},
      {"a vector of every path", 0, 8, 8, Start::Random, Bits::Random},
      {"words past the last vector", 0, 11, 12, Start::Zero, Bits::Random},
      {"a range from mid-vector", 3, 14, 16, Start::Random, Bits::Sparse},
      {"no word", 4, 4, 8, Start::Random, Bits::Random},
      {"ones carried through every plane", 1, 10, 7, Start::AllButTheTop, Bits::Ones},
      {"ones carried through 32 planes", 2, 7, 32, Start::AllButTheTop, Bits::Ones},
      {"random bits under a long carry", 0, 9, 6, Start::AllButTheTop, Bits::Random},
  };
  std::mt19937_64 random(13);
  for (const SlicedCase& c : cases) {
    const std::size_t words = c.last - c.first;
    SlicedCounters counters{words, words + 2, {}};
    counters.planes.resize((c.planeCount + 1) * counters.stride);
    for (auto& word : counters.planes) word = random();
    const std::uint64_t top = std::uint64_t{1} << (c.planeCount - 1);
    for (std::size_t row = 0; row < 64 * words; ++row) {
      const std::uint64_t start = c.start == Start::Zero     ? 0
                                  : c.start == Start::Random ? random() % (2 * top - 16)
                                                             : top - 1;
      setCount(counters, c.planeCount, row, static_cast<std::uint32_t>(start));
    }
    std::vector<std::vector<std::uint64_t>> bits(kSlicedColumns, std::vector<std::uint64_t>(c.last + 3));
    const std::uint64_t* columns[kSlicedColumns];
    for (unsigned k = 0; k < kSlicedColumns; ++k) {
      for (auto& word : bits[k]) {
        word = c.bits == Bits::Ones     ? kAll
               : c.bits == Bits::Sparse ? random() & random() & random()
                                        : random();
      }
      columns[k] = bits[k].data();
    }
    SlicedCounters expected = counters;
    for (std::size_t row = 0; row < 64 * words; ++row) {
      std::uint32_t count = countAt(expected, c.planeCount, row);
      for (const auto& column : bits)
        count += static_cast<std::uint32_t>((column[c.first + row / 64] >> (row % 64)) & 1);
      setCount(expected, c.planeCount, row, count);
    }
    kernels().addSlicedColumns(counters.planes.data(), counters.stride, c.planeCount, columns, c.first,
                               c.last);
    EXPECT_EQ(counters.planes, expected.planes) << c.name;
  }
}

// Windows of the usual layout, each with one fault put at one place: every
// kind of byte at every position, which shows a lane or a byte order that a
// path gets wrong.
std::vector<std::string> edgeWindows() {
  std::string plain(64, ' ');
  for (std::size_t k = 0; k < 32; ++k) {
    plain[2 * k] = k % 3 == 0 ? '1' : '0';
    plain[2 * k + 1] = k % 5 == 4 ? '\n' : ' ';
  }
  std::vector<std::string> windows{plain, std::string(64, ' '), std::string(64, '0'), std::string(64, '\n')};
  const std::string faults("2359/:-+\r\na,\0\x80\xff\xb0\xb1", 17);
  for (std::size_t at = 0; at < 64; ++at) {
    for (const char fault : faults) {
      std::string window = plain;
      window[at] = fault;
      windows.push_back(window);
    }
  }
  return windows;
}

std::string randomWindow(std::mt19937& random) {
  static const std::string alphabet("0101010101  ,;\n\n\r-+29/:a\x80\xb0\xb1\xff\0", 29);
  std::string window(64, ' ');
  const bool usual = random() % 2 == 0;
  for (std::size_t k = 0; k < 64; ++k) {
    const bool common = usual && random() % 16 != 0;
    window[k] = common ? (k % 2 == 0 ? "01"[random() % 2] : " \n,"[random() % 3])
                       : alphabet[random() % alphabet.size()];
  }
  return window;
}

void expectWindowAsThePlainRule(const SimdKernels& kernels, const char* bytes, const std::string& what) {
  const WindowMasks masks = kernels.classifyWindow(bytes);
  const WindowMasks literal = test::literalClassify(bytes);
  EXPECT_EQ(masks.digits, literal.digits) << what;
  EXPECT_EQ(masks.bits, literal.bits) << what;
  EXPECT_EQ(masks.ones, literal.ones) << what;
  EXPECT_EQ(masks.lineFeeds, literal.lineFeeds) << what;
  for (const bool inLine : {false, true}) {
    const test::PlainNumbers expected = test::literalPlainNumbers(bytes, inLine);
    std::uint32_t ones = 0;
    const auto windows = inLine ? kernels.plainWindowsInLine : kernels.plainWindows;
    ASSERT_EQ(windows(bytes, 1, &ones), expected.count == 32 ? 1u : 0u) << what << ", in line " << inLine;
    if (expected.count == 32) {
      EXPECT_EQ(ones, expected.ones) << what << ", in line " << inLine;
    }
  }
}

// Every window at every alignment of its first byte within a cache line.
TEST_P(EachPath, WindowsAsThePlainRule) {
  std::mt19937 random(13);
  std::vector<std::string> windows = edgeWindows();
  for (int k = 0; k < 3000; ++k) windows.push_back(randomWindow(random));
  alignas(64) char buffer[128];
  for (std::size_t k = 0; k < windows.size(); ++k) {
    const std::size_t offset = k % 64;
    std::memcpy(buffer + offset, windows[k].data(), 64);
    expectWindowAsThePlainRule(kernels(), buffer + offset, "window " + std::to_string(k));
    if (HasFatalFailure()) return;
  }
}

// A run of windows stops at the first one that is not plain, and the ones of
// those before it are in order.
TEST_P(EachPath, PlainWindowsStopAtTheFirstBrokenOne) {
  std::mt19937 random(14);
  for (int round = 0; round < 200; ++round) {
    const std::size_t count = 1 + random() % 20;
    std::string bytes;
    std::vector<std::uint32_t> expected;
    for (std::size_t k = 0; k < count; ++k) {
      std::string window = randomWindow(random);
      if (random() % 4 != 0) {
        for (std::size_t at = 1; at < 64; at += 2) window[at] = window[at] == '\n' ? '\n' : ' ';
        for (std::size_t at = 0; at < 64; at += 2) window[at] = "01"[random() % 2];
      }
      bytes += window;
    }
    for (const bool inLine : {false, true}) {
      std::size_t plain = 0;
      expected.clear();
      for (; plain < count; ++plain) {
        const test::PlainNumbers numbers = test::literalPlainNumbers(bytes.data() + 64 * plain, inLine);
        if (numbers.count < 32) break;
        expected.push_back(numbers.ones);
      }
      std::vector<std::uint32_t> ones(count, 0);
      const auto windows = inLine ? kernels().plainWindowsInLine : kernels().plainWindows;
      ASSERT_EQ(windows(bytes.data(), count, ones.data()), plain)
          << "round " << round << ", in line " << inLine;
      ones.resize(plain);
      EXPECT_EQ(ones, expected) << "round " << round;
    }
  }
}

// A run or'ed into words from any bit takes the windows plainWindows takes,
// sets the bits of their 1s and only those, and tells how many 1s there were
// and where the first and the last stood.
TEST_P(EachPath, PlainRunOrsTheOnesOfItsWindowsIntoWords) {
  std::mt19937 random(15);
  for (int round = 0; round < 400; ++round) {
    const std::size_t count = 1 + random() % 12;
    std::string bytes;
    for (std::size_t k = 0; k < count; ++k) {
      std::string window = randomWindow(random);
      if (random() % 5 != 0) {
        const auto density = random() % 3;
        for (std::size_t at = 1; at < 64; at += 2) window[at] = window[at] == '\n' ? '\n' : ' ';
        for (std::size_t at = 0; at < 64; at += 2) window[at] = random() % 4 < density ? '1' : '0';
      }
      bytes += window;
    }
    const auto shift = static_cast<unsigned>(random() % 64);
    std::vector<std::uint64_t> words(count / 2 + 3);
    for (std::uint64_t& word : words) word = random() % 3 == 0 ? 0 : std::uint64_t{random()} << 32 | random();
    std::vector<std::uint64_t> expected = words;
    std::size_t plain = 0;
    std::uint32_t ones = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    for (; plain < count; ++plain) {
      const test::PlainNumbers numbers = test::literalPlainNumbers(bytes.data() + 64 * plain, false);
      if (numbers.count < 32) break;
      for (std::uint32_t k = 0; k < 32; ++k) {
        if (((numbers.ones >> k) & 1) == 0) continue;
        const std::size_t bit = shift + 32 * plain + k;
        expected[bit / 64] |= std::uint64_t{1} << (bit % 64);
        first = ones == 0 ? static_cast<std::uint32_t>(32 * plain + k) : first;
        last = static_cast<std::uint32_t>(32 * plain + k);
        ++ones;
      }
    }
    const PlainRun run = kernels().plainRun(bytes.data(), count, words.data(), shift);
    const std::string what = "round " + std::to_string(round) + ", shift " + std::to_string(shift);
    EXPECT_EQ(run.windows, plain) << what;
    EXPECT_EQ(words, expected) << what;
    EXPECT_EQ(run.count, ones) << what;
    EXPECT_EQ(run.first, first) << what;
    EXPECT_EQ(run.last, last) << what;
  }
}

// The numbers readNumbers takes are the conversions' own up to the first one
// that is not a 0, a 1 or a -1 followed by white space within the whole
// windows, or up to `most`: in every layout, from any offset of a cache line,
// with the bits past the last number left clear.
TEST_P(EachPath, ReadNumbersTakesTheConversionsOfZerosOnesAndMinusOnes) {
  std::mt19937 random(27);
  alignas(64) static char buffer[1024];
  for (int round = 0; round < 6000; ++round) {
    const unsigned odd = std::array<unsigned, 4>{0, 3, 40, 400}[random() % 4];
    std::string bytes = test::layoutBytes(random, random() % 900, odd);
    if (round % 7 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = static_cast<char>(random());
    const std::size_t most = round % 3 == 0 ? 4096 : 1 + random() % 300;
    const std::size_t offset = static_cast<std::size_t>(round) % 64;
    std::memcpy(buffer + offset, bytes.data(), bytes.size());
    std::vector<std::uint64_t> ones(most / 64 + 1, ~std::uint64_t{0});
    std::vector<std::uint64_t> minusOnes(most / 64 + 1, ~std::uint64_t{0});
    const NumberRun run =
        kernels().readNumbers(buffer + offset, bytes.size(), most, ones.data(), minusOnes.data());
    const test::NumberPrefix expected = test::literalNumberPrefix(bytes, most);
    const std::string what =
        "round " + std::to_string(round) + ", most " + std::to_string(most) + ": " + bytes;
    ASSERT_EQ(run.numbers, expected.values.size()) << what;
    ASSERT_EQ(run.bytes, expected.bytes) << what;
    std::vector<std::int32_t> values;
    for (std::size_t k = 0; k < run.numbers; ++k) {
      const bool one = ((ones[k / 64] >> (k % 64)) & 1) != 0;
      const bool minusOne = ((minusOnes[k / 64] >> (k % 64)) & 1) != 0;
      ASSERT_FALSE(one && minusOne) << what;
      values.push_back(one ? 1 : minusOne ? -1 : 0);
    }
    EXPECT_EQ(values, expected.values) << what;
    if (run.numbers % 64 != 0) {
      const std::uint64_t past = ~std::uint64_t{0} << (run.numbers % 64);
      EXPECT_EQ(ones[run.numbers / 64] & past, 0u) << what;
      EXPECT_EQ(minusOnes[run.numbers / 64] & past, 0u) << what;
    }
  }
}

// After a -1, or the CR LF that ends a line, the usual layout comes back:
// the run stops after its first window of 32 numbers, for plainWindows to
// read on.
TEST_P(EachPath, ReadNumbersHandsTheUsualLayoutBack) {
  std::string usual;
  for (int k = 0; k < 100; ++k) usual += k % 3 == 0 ? "1 " : "0 ";
  for (const std::string& opening : {std::string("-1 "), std::string("0\r\n")}) {
    const std::string bytes = opening + usual;
    std::uint64_t ones[4] = {};
    std::uint64_t minusOnes[4] = {};
    const NumberRun run = kernels().readNumbers(bytes.data(), bytes.size(), 200, ones, minusOnes);
    // Block 0 ends the opening number and takes 30 more; block 1 is usual.
    EXPECT_EQ(run.numbers, 63u) << opening;
    EXPECT_EQ(run.bytes, 128u - (opening.size() % 2)) << opening;
    EXPECT_EQ(minusOnes[0], opening[0] == '-' ? 1u : 0u) << opening;
  }
}

// The bits a mask selects packed in order, as the loop over its bits packs
// them, for masks of every density.
TEST(CompressBits, PacksTheSelectedBitsInOrder) {
  std::mt19937_64 random(28);
  for (int round = 0; round < 20000; ++round) {
    std::uint64_t mask = random();
    for (int thin = round % 4; thin > 0; --thin) mask &= random();
    if (round % 5 == 0) mask = ~mask;
    const std::uint64_t bits = random();
    std::uint64_t literal = 0;
    unsigned at = 0;
    for (unsigned k = 0; k < 64; ++k) {
      if (((mask >> k) & 1) != 0) literal |= ((bits >> k) & 1) << at++;
    }
    ASSERT_EQ(compressBits(bits, mask), literal) << std::hex << bits << " " << mask;
  }
  EXPECT_EQ(compressBits(~std::uint64_t{0}, ~std::uint64_t{0}), ~std::uint64_t{0});
  EXPECT_EQ(compressBits(~std::uint64_t{0}, 0), 0u);
}

TEST_P(EachPath, NextEqualFindsTheFirstMatchWithinTheRange) {
  std::mt19937 random(15);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::int32_t> counts(1 + random() % 80);
    for (auto& count : counts) count = static_cast<std::int32_t>(random() % 4) - 1;
    const auto size = static_cast<std::int32_t>(counts.size());
    const auto begin = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(size + 1));
    const auto end =
        begin + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(size - begin + 1));
    const std::int32_t value = static_cast<std::int32_t>(random() % 4) - 1;
    std::int32_t expected = begin;
    while (expected < end && counts[static_cast<std::size_t>(expected)] != value) ++expected;
    ASSERT_EQ(kernels().nextEqual(counts.data(), begin, end, value), expected)
        << "round " << round << ", range " << begin << " to " << end;
  }
}

// Counts around 0 and the ceiling, and the extremes, on random ranges long
// enough for every set of lanes and the counts left after them.
TEST_P(EachPath, LowestPositiveTakesTheSmallestCountBelowTheCeiling) {
  std::mt19937 random(18);
  const std::int32_t values[] = {0, 1, 2, 6, 7, 8, 9, -1, -7, INT32_MIN, INT32_MAX};
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::int32_t> counts(1 + random() % 150);
    const auto spread = 1 + random() % 11;
    for (auto& count : counts) count = values[random() % spread];
    const auto size = static_cast<std::int32_t>(counts.size());
    const auto begin = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(size + 1));
    const auto end =
        begin + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(size - begin + 1));
    const std::int32_t ceiling = round % 3 == 0 ? INT32_MAX : 1 + static_cast<std::int32_t>(random() % 9);
    std::int32_t expected = ceiling;
    for (std::int32_t point = begin; point < end; ++point) {
      const std::int32_t count = counts[static_cast<std::size_t>(point)];
      if (count > 0 && count < expected) expected = count;
    }
    ASSERT_EQ(kernels().lowestPositive(counts.data(), begin, end, ceiling), expected)
        << "round " << round << ", range " << begin << " to " << end << ", ceiling " << ceiling;
  }
}

// The copy of a name's plain bytes, with the steps the names use inline:
// it stops at a carriage return, a line feed or a zero byte, at `limit` and
// at `available`, and writes nothing at or past `room`.
TEST(SimdInline, CopyPlainStopsWhereTheBoundedLineReadWould) {
  using Copy = std::size_t (*)(const char*, std::size_t, std::size_t, char*, std::size_t);
  std::vector<std::pair<const char*, Copy>> copies{{"portable", copyPlain<Portable>}};
#if defined(__SSE2__)
  copies.emplace_back("sse2", copyPlain<Sse2>);
#endif
  std::mt19937 random(16);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 150, 'a');
    for (char& c : text)
      c = random() % 40 == 0   ? "\r\n"[random() % 2]
          : random() % 60 == 0 ? '\0'
                               : static_cast<char>('a' + random() % 26);
    const std::size_t available = random() % (text.size() + 1);
    const std::size_t limit = random() % 160;
    const std::size_t room = limit + random() % 80;
    std::string expected;
    while (expected.size() < limit && expected.size() < available && text[expected.size()] != '\r' &&
           text[expected.size()] != '\n' && text[expected.size()] != '\0') {
      expected += text[expected.size()];
    }
    for (const auto& [name, copy] : copies) {
      std::vector<char> to(room + 64, '#');
      const std::size_t copied = copy(text.data(), available, limit, to.data(), room);
      ASSERT_EQ(copied, expected.size()) << name << ", round " << round;
      EXPECT_EQ(std::string(to.data(), copied), expected) << name << ", round " << round;
      EXPECT_EQ(std::string(to.data() + room, 64), std::string(64, '#')) << name << ", round " << round;
    }
  }
}

// The points of nonzero counts, with the steps the search uses inline,
// against a plain loop: on every small range from every start, so that each
// lane of a vector, the tail and a range shorter than a vector all hold a
// nonzero count somewhere, and on long runs of zeros.
template <class V>
std::vector<std::pair<std::int32_t, std::uint32_t>> nonzeroVisited(const std::vector<std::int32_t>& counts,
                                                                   std::int32_t begin, std::int32_t end) {
  std::vector<std::pair<std::int32_t, std::uint32_t>> visited;
  forEachNonzero<V>(counts.data(), begin, end,
                    [&](std::int32_t point, std::uint32_t count) { visited.emplace_back(point, count); });
  return visited;
}

TEST(SimdInline, ForEachNonzeroVisitsWhatAPlainLoopWould) {
  using Visit = std::vector<std::pair<std::int32_t, std::uint32_t>> (*)(const std::vector<std::int32_t>&,
                                                                        std::int32_t, std::int32_t);
  std::vector<std::pair<const char*, Visit>> visits{{"portable", nonzeroVisited<Portable>}};
#if defined(__SSE2__)
  visits.emplace_back("sse2", nonzeroVisited<Sse2>);
#endif
  std::mt19937 random(17);
  const std::vector<std::int32_t> zerosThenOne = [] {
    std::vector<std::int32_t> counts(70, 0);
    counts[67] = -5;
    return counts;
  }();
  // Groups of counts all nonzero, or every other one from either parity
  // (taken from each begin in turn), are visited at a fixed stride; one zero
  // or one extra count among them must send the group back to the bit loop.
  auto everyOther = [](std::size_t size, std::size_t hole, std::size_t extra) {
    std::vector<std::int32_t> counts(size, 0);
    for (std::size_t at = 0; at < size; at += 2) counts[at] = static_cast<std::int32_t>(at) - 20;
    counts[20] = 7;
    counts[hole] = 0;
    counts[extra] = 3;
    return counts;
  };
  std::vector<std::int32_t> allButOne(40, -1);
  allButOne[29] = 0;
  std::vector<std::vector<std::int32_t>> fixtures{std::vector<std::int32_t>(40, 0),
                                                  zerosThenOne,
                                                  std::vector<std::int32_t>(23, -1),
                                                  allButOne,
                                                  everyOther(44, 2, 41),
                                                  everyOther(44, 30, 5)};
  for (int round = 0; round < 50; ++round) {
    std::vector<std::int32_t> counts(1 + random() % 24);
    for (auto& count : counts) {
      count = random() % 3 == 0 ? static_cast<std::int32_t>(random()) : 0;
    }
    fixtures.push_back(counts);
  }
  for (const auto& counts : fixtures) {
    const auto size = static_cast<std::int32_t>(counts.size());
    for (std::int32_t begin = 0; begin <= size; ++begin) {
      for (std::int32_t end = begin; end <= size; ++end) {
        std::vector<std::pair<std::int32_t, std::uint32_t>> expected;
        for (std::int32_t point = begin; point < end; ++point) {
          if (counts[static_cast<std::size_t>(point)] != 0) {
            expected.emplace_back(point, static_cast<std::uint32_t>(counts[static_cast<std::size_t>(point)]));
          }
        }
        for (const auto& [name, visit] : visits) {
          EXPECT_EQ(visit(counts, begin, end), expected) << name << ", [" << begin << ", " << end << ")";
        }
      }
    }
  }
}

using Tile = std::array<std::uint64_t, 64>;

// Bit r of word c to bit c of word r, one bit at a time.
Tile literalTranspose(const Tile& tile) {
  Tile transposed{};
  for (unsigned c = 0; c < 64; ++c) {
    for (unsigned r = 0; r < 64; ++r) {
      transposed[r] |= ((tile[c] >> r) & 1) << c;
    }
  }
  return transposed;
}

// Tiles of every density and a single bit at each place, against their
// literal transposes, then with one bit of the mirror changed at each place
// in turn (every word and every bit within a word, so every lane of every
// path and every field of every round), and against unrelated tiles.
TEST_P(EachPath, TileMirrorsAsTheLiteralTranspose) {
  std::mt19937_64 random(64);
  std::vector<Tile> tiles;
  for (unsigned place = 0; place < 64 * 64; place += 61) {
    Tile single{};
    single[place / 64] = std::uint64_t{1} << (place % 64);
    tiles.push_back(single);
  }
  for (int round = 0; round < 12; ++round) {
    Tile drawn;
    for (auto& word : drawn)
      word = round % 3 == 0 ? random() : round % 3 == 1 ? random() & random() : ~random() | random();
    tiles.push_back(drawn);
  }
  tiles.push_back(Tile{});
  Tile full;
  full.fill(kAll);
  tiles.push_back(full);
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    const Tile& lower = tiles[t];
    Tile upper = literalTranspose(lower);
    EXPECT_TRUE(kernels().tileMirrors(lower.data(), upper.data())) << "tile " << t;
    for (unsigned place = 0; place < 64 * 64; ++place) {
      upper[place / 64] ^= std::uint64_t{1} << (place % 64);
      EXPECT_FALSE(kernels().tileMirrors(lower.data(), upper.data())) << "tile " << t << ", place " << place;
      upper[place / 64] ^= std::uint64_t{1} << (place % 64);
    }
    const Tile& other = tiles[(t + 1) % tiles.size()];
    EXPECT_EQ(kernels().tileMirrors(lower.data(), other.data()), literalTranspose(lower) == other)
        << "tile " << t << " against the next";
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, EachPath, ::testing::ValuesIn(kSimdPaths),
                         [](const ::testing::TestParamInfo<SimdPath>& path) {
                           return simdPathName(path.param);
                         });

TEST(SimdDispatch, NamesOfTheEnvironment) {
  for (const SimdPath path : kSimdPaths) {
    EXPECT_EQ(simdPathNamed(simdPathName(path)), path);
  }
  const std::pair<const char*, SimdPath> names[] = {
      {"portable", SimdPath::Portable}, {"sse2", SimdPath::Sse2},    {"avx2", SimdPath::Avx2},
      {"avx512", SimdPath::Avx512},     {"", SimdPath::Best},        {"AVX2", SimdPath::Best},
      {"avx", SimdPath::Best},          {"avx5122", SimdPath::Best}, {nullptr, SimdPath::Best}};
  for (const auto& [name, path] : names) {
    EXPECT_EQ(simdPathNamed(name), path) << (name == nullptr ? "(none)" : name);
  }
}

// A path that cannot run gives the widest one below it that can, and the
// portable path always runs.
TEST(SimdDispatch, EachRequestGetsAPathThatRuns) {
  EXPECT_TRUE(simdAvailable(SimdPath::Portable));
  for (const SimdPath wanted : kSimdPaths) {
    const SimdPath path = resolvePath(wanted);
    EXPECT_TRUE(simdAvailable(path));
    EXPECT_LE(static_cast<int>(path), static_cast<int>(wanted));
    if (simdAvailable(wanted)) {
      EXPECT_EQ(path, wanted);
    }
    for (int between = static_cast<int>(path) + 1; between < static_cast<int>(wanted); ++between) {
      EXPECT_FALSE(simdAvailable(static_cast<SimdPath>(between)));
    }
    EXPECT_EQ(simdKernels(wanted).path, path);
  }
}

// The suite runs once per path with CHEMINS_SIMD set: each such run must be
// on that path when this processor has it.
TEST(SimdDispatch, TheRunTakesThePathTheEnvironmentNames) {
  const SimdPath named = simdPathNamed(std::getenv("CHEMINS_SIMD"));
  if (named == SimdPath::Best) {
    EXPECT_TRUE(simdAvailable(simd().path));
    for (const SimdPath wider : kSimdPaths) {
      if (wider > simd().path) {
        EXPECT_FALSE(simdAvailable(wider)) << simdPathName(wider);
      }
    }
  } else {
    EXPECT_EQ(simd().path, resolvePath(named));
  }
  EXPECT_EQ(resolvePath(SimdPath::Best), simd().path);
}

}  // namespace
}  // namespace chemins
