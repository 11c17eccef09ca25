#pragma once
// The canvas's layer stack composed on the graphics processor for one frame:
// the document with the session's display values (running transforms, the
// blend-mode preview, mask placements, the effects cache) or the mask shown
// alone. A layer under a brush stroke or a gradient is drawn from the
// stroke's texture, written tile by tile: its pixels, or its mask as painted
// so far cutting its pixels, or (shown alone) the mask being painted; a mask
// with a placement of its own is painted on the processor and uploaded. The
// shape being drawn and the text of a new text layer lie right above the
// active layer, and text being edited stands for its layer. Moved pixels
// are a stroke whose texture is made afresh as its lifted tile moves; a
// prepared filter, Levels or Hue/Saturation result stands for its layer's
// pixels; while a free transform is open each layer is drawn at its running
// transform or as the transform's preview shows it (distorted pixels and
// mask, a shape drawn again), and a layer being warped shows the warp's
// picture. A stroke drawn resampled (zooms other than 100 % or 200 % and
// above) shows its pieces where the processor lays them over the stored
// pixels; pixels moved by part of a pixel are laid on whole pixels as the
// processor's pieces lay them, then written as tiles. What only the
// processor draws (a mask of a turned folder or adjustment layer painted
// while drawn smaller at "High quality", a gradient past the device's
// limits) gives the frame to the processor; so does any failure of the
// graphics processor.

#include "gpucanvas/GpuCanvasFrame.h"
#include "render/gpu/GpuComposition.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace lv {

// A stroke's tile on part pixels (moved pixels) and the tile on whole
// pixels that stands for it in the stroke's texture, over the pixels it was
// laid on.
struct WholeTile {
    BrushPatch part;
    gfx::ImageRef stored;
    BrushPatch whole;
};

// Where a resampled stroke's pieces show: rectangles in output pixels, or
// on a turned layer rectangles in the layer's frame and the map from there
// to output pixels.
struct PieceInteriors {
    std::optional<gfx::AffineTransform> toOutput;
    std::vector<gfx::Rect> rects;
    // Turned: rectangles the interiors leave out, in the same frame.
    std::vector<gfx::Rect> excluded;
    friend bool operator==(const PieceInteriors&, const PieceInteriors&) = default;
};

// The pieces' interiors (within the frame's region) as two gray pictures
// over their bounding box: white inside them, and black inside them; made
// again only when the interiors change.
struct PieceMasks {
    PieceInteriors interiors;
    gfx::IntRect box;
    gfx::ImageRef inside, holes;
    // Pieces laid out one at a time: each one's own.
    std::vector<PieceMasks> each;
};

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
    // Tiles on part pixels made whole, kept while a stroke shows them.
    std::vector<WholeTile> wholeTiles_;
    PieceMasks pieceMasks_;
    // The same for painted layers drawn resampled, by layer; those not
    // drawn in a frame go at its end.
    std::unordered_map<Uuid, PieceMasks> layerPieceMasks_;
};

} // namespace lv
