#pragma once
// The plain per-pixel forms of the seeded noise, the film grain and the
// vignette: test oracles. They live in the library because they are built
// from its own steps; the kernel tests hold the fast forms to them byte for
// byte.

#ifndef LV_INSIDE_lv_kernels
#error "a private header of lv_kernels: include it from the library's own sources only"
#endif

#include "kernels/noise/GrainVignette.h"
#include "kernels/noise/NoiseKernels.h"
#include "platform/gfx/PixelView.h"

namespace lv::kernels::reference {

// One pixel and one channel at a time.
void addNoise(gfx::MutablePixelView pixels, const NoiseSettings& settings) noexcept;

// Every lattice value worked out afresh at every pixel.
void addFilmGrain(gfx::MutablePixelView pixels, const FilmGrainSettings& settings) noexcept;

// One pixel at a time, each left alone as soon as the vignette misses it.
void applyVignette(gfx::MutablePixelView pixels, const VignetteSettings& settings) noexcept;

} // namespace lv::kernels::reference
