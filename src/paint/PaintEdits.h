#pragma once
// The unfinished painting edits a session holds: what the session, the
// previews and the gates read of them. The painting engine owns their
// behaviour and adds what it needs; they are held through shared pointers,
// so assigning one always counts as a change.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "paint/PaintSettings.h"
#include "paint/engine/BrushStroke.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lv {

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
