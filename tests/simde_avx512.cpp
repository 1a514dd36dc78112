// The AVX-512 path, from its own source, with SIMDe's intrinsics in place of
// the processor's (CHEMINS_SIMDE is defined for the whole library).
#include "simd/avx512.cpp"
