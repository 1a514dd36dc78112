// The table of each path, defined by the path's own file; which ones exist
// depends on the build (see simd.cpp).
#pragma once

#include "simd/simd.h"

namespace chemins {

extern const SimdKernels kPortableKernels;
extern const SimdKernels kSse2Kernels;
extern const SimdKernels kAvx2Kernels;
extern const SimdKernels kAvx512Kernels;

}  // namespace chemins
