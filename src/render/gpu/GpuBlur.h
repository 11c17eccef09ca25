#pragma once
// The Gaussian and motion blur adjustments as passes of the image graph.
// A blur reads around every pixel, so the layers below are drawn over the
// region grown by the blur's reach, within the document (as the processor's
// frame grows its region), blurred there with the processor's kernels
// (kernels/blur: the same sampled weights, transparent beyond the drawn
// area, the same rounding), and cut back to the region.

#include "platform/gfx/Geometry.h"
#include "platform/gpu/GpuImage.h"

#include <memory>

namespace lv {

// `region` grown by `margin` on every side within `limit` ∪ `region`; a
// margin that would make it more than four times the region (and over 16 MP)
// is halved until it does not, as the processor's frame does.
gfx::IntRect blurInputRegion(const gfx::IntRect& region, double margin, const gfx::IntRect& limit);

// A Gaussian blur of standard deviation `sigma` in output pixels; `limit` is
// the document in output pixels. Nothing when sigma blurs nothing.
std::shared_ptr<const gpu::GpuNeighbourhoodPass> gaussianBlurPass(double sigma, const gfx::IntRect& limit);
// A motion blur of `sigma` along its line (output pixels) at `angleDegrees`
// (the processor's direction rule). Nothing when it blurs nothing.
std::shared_ptr<const gpu::GpuNeighbourhoodPass> motionBlurPass(double sigma, double angleDegrees,
                                                                const gfx::IntRect& limit);

} // namespace lv
