#pragma once
// The unfinished painting edits a session holds: what the session, the
// previews and the gates read of them. The painting engine owns their
// behaviour and adds what it needs; they are held through shared pointers,
// so assigning one always counts as a change.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "paint/PaintSettings.h"
#include "paint/engine/BrushStroke.h"
#include "paint/engine/WarpStroke.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lv {

// A smudge or liquify stroke in progress. Its working copy is made in the
// background; the points that come meanwhile wait for it.
struct WarpEdit {
    Uuid layerID;
    WarpMode mode = WarpMode::liquify;
    std::shared_ptr<WarpStroke> stroke; // none until the working copy is ready
    std::vector<gfx::Point> pending;
    bool finishRequested = false;       // mouse-up came before the working copy
};

// The gradient being dragged: its raster and line, the fill it wants now and
// the fill last drawn into the raster. Copies share the raster.
struct GradientEdit {
    std::shared_ptr<BrushStroke> raster;
    gfx::Point start;
    gfx::Point end;
    std::optional<GradientFill> fill;
    std::optional<GradientFill> filled;

    double length() const;
};

} // namespace lv
