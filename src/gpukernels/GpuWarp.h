#pragma once
// Smudge and liquify steps on the graphics processor: the working copy of a
// warp stroke lives in a texture and the steps run there, queued until the
// stroke flushes them. Smudge gives the processor's bytes; a liquify push
// keeps a displacement field and samples the untouched layer once at each
// pixel's whole displacement, so a single push gives the processor's bytes
// (within one level: float rounding of the bilinear weights) while repeated
// pushes stay sharp where the processor, which resamples its already pushed
// pixels at every step, softens the picture a little.

#include "paint/engine/WarpStroke.h"
#include "platform/gfx/PixelView.h"

#include <memory>

namespace lv::gpukernels {

// The working copy's pixels (premultiplied RGBA8) on the graphics processor,
// or null when the path is off or the textures cannot be made.
std::unique_ptr<WarpProvider> makeGpuWarp(gfx::PixelView pixels);

} // namespace lv::gpukernels
