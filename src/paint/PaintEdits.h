#pragma once
// The unfinished painting edits a session holds: what the session, the
// previews and the gates read of them. The painting engine owns their
// behaviour and adds what it needs; they are held through shared pointers,
// so assigning one always counts as a change.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "paint/PaintSettings.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lv {

// One painted tile of a stroke, in the stroke's pixel space.
struct StrokePatch {
    gfx::IntRect rect;
    gfx::ImageRef image;
};

// The stroke in progress: what the mask previews and the gates read of it.
struct BrushStroke {
    ImageLayer layer;     // the layer painted, with its mask
    bool isMask = false;  // painting the layer's mask
    int64_t width = 0;    // the stroke's pixel space
    int64_t height = 0;
    gfx::Rect sourceRect; // where the existing mask image lies in the stroke's pixels
    LayerTransform paintTransform;
    std::vector<StrokePatch> patches; // tile order
    BrushSettings settings;           // the tip the stroke paints with
    // The area changed since the canvas last drew the stroke, in document
    // pixels; none when nothing changed.
    std::optional<gfx::Rect> dirtyDocumentRect;
};

// A smudge or liquify stroke in progress.
struct WarpStroke {
    Uuid layerID;
};

// The gradient being dragged.
struct GradientEdit {
    gfx::Point start;
    gfx::Point end;
    gfx::ImageRef fill; // rebuilt from the settings and colours while dragging
    bool filled = false;

    double length() const;
};

} // namespace lv
