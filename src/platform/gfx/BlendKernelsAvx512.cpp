// The blend kernels compiled for AVX-512 (512-bit vectors); Blend.cpp uses them
// only on processors that have it.
#include "detail/BlendKernels.h"

#if LV_BLEND_HAS_X86_SETS
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512")
#define LV_BLEND_TARGET avx512
#define LV_BLEND_LANES 16
#include "detail/BlendKernels.inl"
#endif
