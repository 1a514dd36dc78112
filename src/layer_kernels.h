// The inner loop of a layer over a column held as bits: to[r] += factor for
// every set bit r of words[first, last), modulo 2^32. Built for AVX-512, for
// AVX2 and portably; which one runs is picked when the search starts, from
// what the processor has, unless the run asks for one (tests do, to check each
// against the others).
//
// `to` must have room for 64 entries per word; entries whose bit is clear are
// rewritten with their own value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chemins {

enum class LayerKernel { Best, Portable, Avx2, Avx512 };

// Whether this processor and this build can run the kernel.
bool kernelAvailable(LayerKernel kernel);

// The kernel that runs for `wanted`: the best available one for Best, else
// `wanted` itself when available, else Portable.
LayerKernel resolveKernel(LayerKernel wanted);

void addMaskedWords(LayerKernel kernel, std::int32_t* to, const std::uint64_t* words, std::size_t first,
                    std::size_t last, std::uint32_t factor);

}  // namespace chemins
