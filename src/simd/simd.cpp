/*
 * Settles which kernel table a request gets. A wanted path is lowered step by step until one
 * passes the check of processor and build, and a switch turns the result into its table. The run's
 * own choice takes the same route once, starting from the environment variable, and stays in a
 * function-local static that later requests for Best read back.
 */
#include "simd/simd.h"

#include <cstdlib>
#include <cstring>

#include "simd/paths.h"

namespace chemins {

namespace {

struct PathName {
  const char* name;
  SimdPath path;
};

constexpr PathName kPathNames[] = {{"portable", SimdPath::Portable},
                                   {"sse2", SimdPath::Sse2},
                                   {"avx2", SimdPath::Avx2},
                                   {"avx512", SimdPath::Avx512}};

// Whether the processor has what the path's instructions need, and the build
// holds the path: CHEMINS_SIMD_X86 when the SSE2, AVX2 and AVX-512 files are
// built in, CHEMINS_SIMDE when the AVX-512 one is SIMDe's portable code,
// which runs anywhere.
bool processorRuns(SimdPath path) {
  switch (path) {
    case SimdPath::Best:
    case SimdPath::Portable:
      return true;
#if defined(CHEMINS_SIMD_X86)
    case SimdPath::Sse2:
      return __builtin_cpu_supports("sse2");
    case SimdPath::Avx2:
      // BMI2 is a processor feature of its own, so AVX2 alone does not settle it.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    case SimdPath::Avx512:
#if defined(CHEMINS_SIMDE)
      return true;
#else
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("bmi2");
#endif
#else
    default:
      return false;
#endif
  }
  return false;
}

// The widest available path from `wanted` down.
SimdPath availableFrom(SimdPath wanted) {
  // Counts down through the enumerators, so SimdPath must stay declared from narrowest to widest
  // with Best below Portable. Asked for Avx512 (4) where only AVX2 and BMI2 pass, it fails at 4
  // and returns at 3. Best (0) would skip the loop and give Portable, so callers replace it first.
  for (auto path = static_cast<int>(wanted); path > static_cast<int>(SimdPath::Portable); --path) {
    if (processorRuns(static_cast<SimdPath>(path))) {
      return static_cast<SimdPath>(path);
    }
  }
  return SimdPath::Portable;
}

const SimdKernels& tableOf(SimdPath path) {
  switch (path) {
#if defined(CHEMINS_SIMD_X86)
    case SimdPath::Sse2:
      return kSse2Kernels;
    case SimdPath::Avx2:
      return kAvx2Kernels;
    case SimdPath::Avx512:
      return kAvx512Kernels;
#endif
    default:
      return kPortableKernels;
  }
}

SimdPath runPath() {
  const SimdPath named = simdPathNamed(std::getenv("CHEMINS_SIMD"));
  return availableFrom(named == SimdPath::Best ? SimdPath::Avx512 : named);
}

}  // namespace

bool simdAvailable(SimdPath path) { return processorRuns(path); }

SimdPath resolvePath(SimdPath wanted) {
  // Reads the path from the chosen table, so Best reports what the run fell back to, not what was
  // named.
  return wanted == SimdPath::Best ? simd().path : availableFrom(wanted);
}

const SimdKernels& simdKernels(SimdPath wanted) { return tableOf(resolvePath(wanted)); }

const SimdKernels& simd() {
  // Initialised once, even if several threads arrive together; changing the variable afterwards
  // has no effect.
  static const SimdKernels& kernels = tableOf(runPath());
  return kernels;
}

SimdPath simdPathNamed(const char* name) {
  for (const PathName& known : kPathNames) {
    // getenv gives null for an unset variable, which must not reach strcmp.
    if (name != nullptr && std::strcmp(name, known.name) == 0) {
      return known.path;
    }
  }
  return SimdPath::Best;
}

const char* simdPathName(SimdPath path) {
  for (const PathName& known : kPathNames) {
    if (known.path == path) {
      return known.name;
    }
  }
  return "best";
}

}  // namespace chemins
