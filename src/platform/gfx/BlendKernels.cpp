// The blend kernels for the baseline instruction set.
#include "detail/BlendKernels.h"

#define LV_BLEND_TARGET baseline
#define LV_BLEND_LANES 4
#include "detail/BlendKernels.inl"
