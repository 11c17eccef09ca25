#pragma once
// The canvas's layer stack composed on the graphics processor for one frame:
// the document with the session's display values (running transforms, the
// blend-mode preview, mask placements, the effects cache) or the mask shown
// alone. A layer under a brush stroke or a gradient is drawn from the
// stroke's texture, written tile by tile: its pixels, or its mask as painted
// so far cutting its pixels, or (shown alone) the mask being painted; a mask
// with a placement of its own is painted on the processor and uploaded. The
// shape being drawn and the text of a new text layer lie right above the
// active layer, and text being edited stands for its layer. Previews that
// only the processor draws (a filter or adjustment preview, a warp, a
// distort, a free transform, a pixel move, a stroke on a folder's or an
// adjustment's mask, a stroke drawn resampled) give the frame to the
// processor; so does any failure of the graphics processor.

#include "gpucanvas/GpuCanvasFrame.h"
#include "render/gpu/GpuComposition.h"

#include <memory>
#include <optional>

namespace lv {

class GpuCanvasStack {
public:
    explicit GpuCanvasStack(std::shared_ptr<gpu::GpuContext> context);

    // A GpuStackComposer over this stack.
    GpuStackComposer composer();
    Expected<GpuStackImage, gpu::GpuError> compose(const CanvasFrameInput& input, GpuCanvasRenderer& renderer,
                                                   const GpuStackPlacement& placement, const gfx::IntRect& region);
    // After a frame was presented.
    void endFrame() { compositor_.endFrame(); }

private:
    GpuCompositor compositor_;
    std::optional<gpu::GpuFramebuffer> target_;
};

// Why the processor must draw a frame with these live sources, or nothing
// when the graphics processor can draw it.
std::optional<std::string> previewOnlyTheProcessorDraws(const CanvasFrameInput& input);

} // namespace lv
