#pragma once
// The Add Noise and film grain kernels on the graphics processor: the same
// pattern as the processor kernels (same hash, constants and amplitude laws)
// for the same settings, within one level per channel (the graphics
// processor's cosine and logarithm in Gaussian noise, and its fused
// multiply-adds, may put a value on the other side of a rounding step).

#include "kernels/noise/GrainVignette.h"
#include "kernels/noise/NoiseKernels.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/PixelView.h"
#include "platform/gpu/GpuImage.h"

#include <cstdint>
#include <memory>

namespace lv::gpukernels {

// In place on premultiplied RGBA8 pixels; false (pixels untouched) when the
// graphics processor declines or fails, and the processor kernel must run.
bool addNoise(gfx::MutablePixelView pixels, const kernels::NoiseSettings& settings);
bool addFilmGrain(gfx::MutablePixelView pixels, const kernels::FilmGrainSettings& settings);

// The noise field's whole-pixel place for a frame moved by `translation`
// (document to frame): ⌊−translation⌋ worked out in 64 bits and wrapped to
// the 32 bits the hash uses, so a far pan keeps moving the pattern; any
// value that is not finite or beyond ±2⁶³ gives 0.
int32_t noiseCornerOf(double translation);

// The same kernels as passes of the composition graph, over regions of a
// document placed by `documentToOutput` (unturned): the field lies under the
// document as the processor lays it over the same output pixels, so the
// settings' origins are not read. Grain takes its scale from the placement.
std::shared_ptr<const gpu::GpuKernelPass> noisePass(const kernels::NoiseSettings& settings,
                                                    const gfx::AffineTransform& documentToOutput);
std::shared_ptr<const gpu::GpuKernelPass> grainPass(const kernels::FilmGrainSettings& settings,
                                                    const gfx::AffineTransform& documentToOutput);

} // namespace lv::gpukernels
