// The blend kernels compiled for AVX2; Blend.cpp uses them only on processors
// that have it.
#include "detail/BlendKernels.h"

#if LV_BLEND_HAS_X86_SETS
// Only the kernels below get the instruction set, not the shared headers
// above, so no AVX2 copy of an inline function can reach baseline code. Clang
// declares its intrinsics with their own targets and takes the attribute per
// function; GCC takes the target for the rest of the file.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif
#define LV_BLEND_TARGET avx2
#define LV_BLEND_LANES 8
#include "detail/BlendKernels.inl"
#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif
