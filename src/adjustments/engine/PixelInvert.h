#pragma once
// Inverting a layer's pixels or a gray mask, everywhere or only inside a
// selection: the Invert adjustment layer and the Invert and Invert Mask
// commands.

#include "adjustments/engine/SimpleAppliers.h"
#include "model/DocumentSelection.h"
#include "platform/gfx/Geometry.h"

#include <optional>

namespace lv {

struct PixelInvertJob {
    gfx::ImageRef image;
    bool isMask = false; // one gray channel; else premultiplied RGBA
    gfx::AffineTransform pixelToDocument;
    std::optional<SelectionClip> selection; // only the selected part is inverted
};

// An image of the job image's size: colour bytes c become alpha − c (alpha
// kept, so transparent pixels stay transparent), mask values v become 255 − v.
AdjustedImage render(const PixelInvertJob& job);

} // namespace lv
