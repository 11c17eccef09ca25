// The blend kernels compiled for AVX2; Blend.cpp uses them only on processors
// that have it.
#include "detail/BlendKernels.h"

#if LV_BLEND_HAS_X86_SETS
#pragma GCC target("avx2")
#define LV_BLEND_TARGET avx2
#define LV_BLEND_LANES 8
#include "detail/BlendKernels.inl"
#endif
