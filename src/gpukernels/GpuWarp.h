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

#include <cstdint>
#include <memory>
#include <optional>

namespace lv::gpu {
class GpuContext;
}

namespace lv::gpukernels {

// The working copy's pixels (premultiplied RGBA8) on the graphics processor,
// or null when the path is off or the textures cannot be made.
std::unique_ptr<WarpProvider> makeGpuWarp(gfx::PixelView pixels);

// The working copy's texture as `viewer` may sample it (premultiplied RGBA8,
// row 0 the top): its name once every queued step has finished, when the
// provider is one of ours and `viewer` shares objects with the kernels'
// context. Nothing otherwise: the viewer reads the pixels back instead.
// Any thread; `viewer` is only compared, not used.
struct SharedWarpTexture {
    unsigned name = 0;
    int64_t width = 0, height = 0;
};
std::optional<SharedWarpTexture> sharedWarpTexture(WarpProvider* provider, const gpu::GpuContext& viewer);

// Bytes the graphics processor's warps have copied back to the processor
// so far (each read of the working copy), for tests and benchmarks.
int64_t warpBytesReadBack();

} // namespace lv::gpukernels
