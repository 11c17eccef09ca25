// The blend kernels for the baseline instruction set.
#include "platform/gfx/BlendKernels.h"

#define LV_BLEND_TARGET baseline
#include "platform/gfx/BlendKernels.inl"
