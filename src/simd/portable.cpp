// The portable path's table.
#include "simd/paths.h"
#include "simd/portable_steps.h"

namespace chemins {

constinit const SimdKernels kPortableKernels = kernelsOf<Portable>(SimdPath::Portable, "portable");

}  // namespace chemins
