// The blend kernels compiled for AVX-512 (512-bit vectors); Blend.cpp uses them
// only on processors that have it.
#include "detail/BlendKernels.h"

#if LV_BLEND_HAS_X86_SETS
// As in BlendKernelsAvx2.cpp: the target covers the kernels only. Clang has no
// preferred vector width in a target; min_vector_width keeps its code on the
// 512-bit registers.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))), apply_to = function)
#pragma clang attribute push(__attribute__((min_vector_width(512))), apply_to = function)
#else
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512")
#endif
#define LV_BLEND_TARGET avx512
#define LV_BLEND_LANES 16
#include "detail/BlendKernels.inl"
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute pop
#endif
#endif
