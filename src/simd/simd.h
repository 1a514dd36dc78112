// The operations that run over many bytes or many counts at once, each written
// once (simd/algorithms.h) and compiled for every instruction set the build
// knows (a few short ones, used inline, are not in the tables: see
// algorithms.h): AVX-512 (F and BW), AVX2, each with BMI2, SSE2, and portably, without intrinsics. A
// table of function pointers per path; which path a run uses is settled once,
// at the first call of simd(), from what the processor has, unless the
// environment variable CHEMINS_SIMD names one (portable, sse2, avx2, avx512).
// A name this processor or this build cannot run gives the widest path below
// it that can run; an unknown or empty name is ignored. Tests force a path by
// asking for its table.
//
// Every path computes the same results as the portable one on every input; the
// tests check each against plain transcriptions of the rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chemins {

// From narrowest to widest; Best is the run's own path.
enum class SimdPath { Best, Portable, Sse2, Avx2, Avx512 };

// Every path, from narrowest to widest: what the tests and the benchmarks run
// each of.
constexpr SimdPath kSimdPaths[] = {SimdPath::Portable, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512};

// A window is 64 bytes of matrice.txt; bit k of each mask tells about byte k.
constexpr std::size_t kWindowBytes = 64;

// The columns addSlicedColumns adds at once.
constexpr unsigned kSlicedColumns = 16;

struct WindowMasks {
  std::uint64_t digits;     // a digit
  std::uint64_t bits;       // a 0 or a 1
  std::uint64_t ones;       // a 1
  std::uint64_t lineFeeds;  // a line feed
};

// What readNumbers took: its numbers, and the bytes up to just after the byte
// skipped after the last of them.
struct NumberRun {
  std::size_t numbers;
  std::size_t bytes;
};

// What plainRun took: its plain windows, and of their 1s, how many there are
// and where the first and the last stand, counted from the run's first number
// (both 0 when there is none).
struct PlainRun {
  std::size_t windows;
  std::uint32_t count;
  std::uint32_t first;
  std::uint32_t last;
};

struct SimdKernels {
  SimdPath path;
  const char* name;

  // to[r] += factor, modulo 2^32, for every set bit r of words[first, last).
  // `to` has room for 64 entries per word; entries whose bit is clear may be
  // rewritten with their own value.
  void (*addMaskedWords)(std::int32_t* to, const std::uint64_t* words, std::size_t first, std::size_t last,
                         std::uint32_t factor);

  // Adds the bits of kSlicedColumns columns, words [first, last), to counters
  // kept bit by bit: bit p of the count of row 64 w + k is bit k of
  // planes[p * stride + w - first], for the `planeCount` planes, which must
  // hold every count that the adds reach.
  void (*addSlicedColumns)(std::uint64_t* planes, std::size_t stride, unsigned planeCount,
                           const std::uint64_t* const* columns, std::size_t first, std::size_t last);

  // What each of the 64 bytes at `bytes` is.
  WindowMasks (*classifyWindow)(const char* bytes);

  // How many of the `windows` windows from `bytes` on, counted from the first,
  // are plain: 32 numbers that are each a 0 or a 1 followed by one non-digit.
  // ones[k] gets bit j set when number j of window k is 1, for each plain
  // window. The line variant also takes a line feed for the end of a plain
  // run, for a caller that must stay on one line.
  std::size_t (*plainWindows)(const char* bytes, std::size_t windows, std::uint32_t* ones);
  std::size_t (*plainWindowsInLine)(const char* bytes, std::size_t windows, std::uint32_t* ones);

  // plainWindows over at most `windows` windows, their 1s or'ed into the
  // words from bit `shift` (below 64) of words[0] on: number k of the run at
  // bit (shift + k) % 64 of word (shift + k) / 64. A word that no 1 reaches is
  // neither read nor written. Also the 1s' count and place: the reader's
  // store of a run into its column, in one pass.
  PlainRun (*plainRun)(const char* bytes, std::size_t windows, std::uint64_t* words, unsigned shift);

  // The numbers of the `length` bytes at `bytes`, which start where a number's
  // leading white space may start, as the reader's conversions take them, in
  // any layout of white space, as long as each is a 0, a 1 or a -1 written with
  // an optional sign and leading zeros, followed by white space: at most
  // `most`, in whole windows from `bytes`, up to the first that holds anything
  // else or through the first that holds 32 numbers (the usual layout, which
  // plainWindows reads faster). Bit k of the words at `ones` (of `minusOnes`) is set when number k is
  // 1 (is -1); both have room for `most` bits, in whole words.
  NumberRun (*readNumbers)(const char* bytes, std::size_t length, std::size_t most, std::uint64_t* ones,
                           std::uint64_t* minusOnes);

  // The first index from `begin` on, below `end`, whose count is `value`; else
  // `end`.
  std::int32_t (*nextEqual)(const std::int32_t* counts, std::int32_t begin, std::int32_t end,
                            std::int32_t value);

  // The smallest count from `begin` on, below `end`, that is above 0 and below
  // `ceiling` (at least 1); else `ceiling`.
  std::int32_t (*lowestPositive)(const std::int32_t* counts, std::int32_t begin, std::int32_t end,
                                 std::int32_t ceiling);

  // Whether the 64 x 64 tile of bits `upper` is the transpose of `lower`, 64
  // words each: bit r of lower[c] equal to bit c of upper[r] for every r, c.
  bool (*tileMirrors)(const std::uint64_t* lower, const std::uint64_t* upper);
};

// Whether this processor and this build can run `path` (Best always can).
bool simdAvailable(SimdPath path);

// The path that runs when `wanted` is asked for: the run's path for Best, else
// `wanted` when available, else the widest available path below it.
SimdPath resolvePath(SimdPath wanted);

// The table of the path that runs for `wanted`.
const SimdKernels& simdKernels(SimdPath wanted);

// The run's table, settled at the first call.
const SimdKernels& simd();

// The path a name of CHEMINS_SIMD stands for; Best for a null, empty or
// unknown name.
SimdPath simdPathNamed(const char* name);

// The name of `path` for CHEMINS_SIMD, "best" for Best.
const char* simdPathName(SimdPath path);

}  // namespace chemins
