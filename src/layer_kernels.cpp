/*
 * Adds a factor to the counts whose bits are set, 64 counts per word, through one of three
 * interchangeable loops. A caller first settles the kernel with resolveKernel, then passes the
 * result to addMaskedWords, which dispatches without asking the processor again. The vector loops
 * are compiled for their own instruction sets whatever the rest of the build targets, so they may
 * run only where kernelAvailable says yes. All three wrap modulo 2^32 and so give identical
 * counts.
 */
#include "layer_kernels.h"

#include <bit>
#include <initializer_list>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CHEMINS_X86_KERNELS 1
#endif

namespace chemins {

namespace {

// Picks one of three loops by how many bits are set: all 64, fewer than 16, or anything between.
// The sums go through unsigned because signed overflow is undefined, and a wrapped factor such as
// 0u - 3 thereby subtracts 3.
void addWordPortable(std::int32_t* to, std::uint64_t word, std::uint32_t factor) {
  if (word == ~std::uint64_t{0}) {
    for (int bit = 0; bit < 64; ++bit) {
      to[bit] = static_cast<std::int32_t>(static_cast<std::uint32_t>(to[bit]) + factor);
    }
    return;
  }
  if (std::popcount(word) < 16) {
    // word & (word - 1) drops the lowest set bit, so 0b10100 visits entries 2 and 4 and stops.
    for (; word != 0; word &= word - 1) {
      std::int32_t& count = to[std::countr_zero(word)];
      count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + factor);
    }
    return;
  }
  for (int bit = 0; bit < 64; ++bit) {
    // The bit becomes a mask without a branch: 0u - 1 is all ones and keeps the factor, 0u - 0 is
    // zero and adds nothing.
    const std::uint32_t add = factor & (0u - static_cast<std::uint32_t>((word >> bit) & 1));
    to[bit] = static_cast<std::int32_t>(static_cast<std::uint32_t>(to[bit]) + add);
  }
}

void addPortable(std::int32_t* to, const std::uint64_t* words, std::size_t first, std::size_t last,
                 std::uint32_t factor) {
  for (std::size_t word = first; word < last; ++word) {
    if (words[word] != 0) {
      addWordPortable(to + 64 * word, words[word], factor);
    }
  }
}

#if defined(CHEMINS_X86_KERNELS)

// Eight lanes of 32 bits for each value of a byte: lane k is all ones when
// bit k is set.
struct ByteLanes {
  // The aligned load in addAvx2 requires this alignment; each row is 32 bytes, so every row keeps
  // it.
  alignas(32) std::int32_t lanes[256][8];
};

constexpr ByteLanes makeByteLanes() {
  ByteLanes table{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int k = 0; k < 8; ++k) {
      // Byte 5 (binary 101) gives -1 in lanes 0 and 2 and 0 in the other six.
      table.lanes[byte][k] = ((byte >> k) & 1) != 0 ? -1 : 0;
    }
  }
  return table;
}

constexpr ByteLanes kByteLanes = makeByteLanes();

// Each byte of a word picks its lane mask from the table; bytes with no bit
// set are skipped, and a word of ones (inside a clique) needs no mask.
[[gnu::target("avx2")]] void addAvx2(std::int32_t* to, const std::uint64_t* words, std::size_t first,
                                     std::size_t last, std::uint32_t factor) {
  const __m256i add = _mm256_set1_epi32(static_cast<int>(factor));
  for (std::size_t word = first; word < last; ++word) {
    std::uint64_t bits = words[word];
    if (bits == ~std::uint64_t{0}) {
      for (std::int32_t* lane = to + 64 * word; lane != to + 64 * word + 64; lane += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(lane);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), add));
      }
      continue;
    }
    // The shift brings the next byte down while `lane` moves on by its eight counts. The loop ends
    // when no set bit remains, so the counts above the last one are not touched.
    for (std::int32_t* lane = to + 64 * word; bits != 0; bits >>= 8, lane += 8) {
      if ((bits & 0xFF) == 0) {
        continue;
      }
      const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(kByteLanes.lanes[bits & 0xFF]));
      __m256i* at = reinterpret_cast<__m256i*>(lane);
      _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), _mm256_and_si256(mask, add)));
    }
  }
}

[[gnu::target("avx512f")]] void addAvx512(std::int32_t* to, const std::uint64_t* words, std::size_t first,
                                          std::size_t last, std::uint32_t factor) {
  const __m512i add = _mm512_set1_epi32(static_cast<int>(factor));
  for (std::size_t word = first; word < last; ++word) {
    std::uint64_t bits = words[word];
    for (std::int32_t* lane = to + 64 * word; bits != 0; bits >>= 16, lane += 16) {
      // Sixteen bits serve directly as the lane mask, so no table is needed; lanes whose bit is
      // clear keep the value of `counts`.
      const auto mask = static_cast<__mmask16>(bits & 0xFFFF);
      const __m512i counts = _mm512_loadu_si512(lane);
      _mm512_storeu_si512(lane, _mm512_mask_add_epi32(counts, mask, counts, add));
    }
  }
}

#endif

}  // namespace

bool kernelAvailable(LayerKernel kernel) {
  switch (kernel) {
    case LayerKernel::Best:
    case LayerKernel::Portable:
      return true;
#if defined(CHEMINS_X86_KERNELS)
    case LayerKernel::Avx2:
      return __builtin_cpu_supports("avx2");
    case LayerKernel::Avx512:
      return __builtin_cpu_supports("avx512f");
#else
    // Without the x86 kernels, both vector kernels are reported unavailable, so resolveKernel ends
    // at Portable.
    default:
      return false;
#endif
  }
  return false;
}

LayerKernel resolveKernel(LayerKernel wanted) {
  if (wanted == LayerKernel::Best) {
    // The order is the preference: the first available kernel wins, so the wider one must stay in
    // front.
    for (const LayerKernel kernel : {LayerKernel::Avx512, LayerKernel::Avx2}) {
      if (kernelAvailable(kernel)) {
        return kernel;
      }
    }
    return LayerKernel::Portable;
  }
  return kernelAvailable(wanted) ? wanted : LayerKernel::Portable;
}

// `kernel` should come from resolveKernel: a vector kernel is run unchecked, and would hit an
// illegal instruction on a processor without it, while an unresolved Best runs the portable loop.
void addMaskedWords(LayerKernel kernel, std::int32_t* to, const std::uint64_t* words, std::size_t first,
                    std::size_t last, std::uint32_t factor) {
#if defined(CHEMINS_X86_KERNELS)
  if (kernel == LayerKernel::Avx512) {
    addAvx512(to, words, first, last, factor);
    return;
  }
  if (kernel == LayerKernel::Avx2) {
    addAvx2(to, words, first, last, factor);
    return;
  }
#endif
  // Keeps the parameter used in builds where the branches above are left out.
  static_cast<void>(kernel);
  addPortable(to, words, first, last, factor);
}

}  // namespace chemins
