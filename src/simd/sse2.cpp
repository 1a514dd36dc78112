// The SSE2 path's table.
#include "simd/paths.h"
#include "simd/sse2_steps.h"

namespace chemins {

constinit const SimdKernels kSse2Kernels = kernelsOf<Sse2>(SimdPath::Sse2, "sse2");

}  // namespace chemins
