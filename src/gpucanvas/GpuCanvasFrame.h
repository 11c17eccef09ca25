#pragma once
// One frame of the canvas drawn on the graphics processor: the ground, the
// document's shadow, the checkerboard, the layer stack and the outline, in
// one pass over the surface's pixels, placed exactly as the processor frame
// places them (CanvasFrame.h). The layer stack itself comes from the stack
// composer; a failure anywhere gives up the whole frame, and the caller draws
// it on the processor instead. The two paths never split one frame.

#include "gpucanvas/GpuCanvasRenderer.h"
#include "platform/base/Expected.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/GpuFramebuffer.h"
#include "render/CanvasFrame.h"
#include "render/GpuFrameGeometry.h"

#include <functional>

namespace lv {

// The composed layer stack over `rect`: surface pixels, or document pixels
// when the placement composes per document pixel.
struct GpuStackImage {
    const gpu::GpuTexture* texture = nullptr;
    gfx::IntRect rect;
};

// Composes the canvas's layer stack (with the previews of running edits)
// over `region`, in the pixels the placement names.
using GpuStackComposer = std::function<Expected<GpuStackImage, gpu::GpuError>(
    const CanvasFrameInput& input, GpuCanvasRenderer& renderer, const GpuStackPlacement& placement,
    const gfx::IntRect& region)>;

// Draws the frame of `input` into `target`, whose size is the surface's
// (the view's size times its backing scale). Row 0 of the target is the top.
Expected<void, gpu::GpuError> drawGpuCanvasFrame(const CanvasFrameInput& input, GpuCanvasRenderer& renderer,
                                                 const GpuStackComposer& compose, const gpu::GpuFramebuffer& target);

} // namespace lv
