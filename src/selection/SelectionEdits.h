#pragma once
// The unfinished selection edits a session holds: what the session and the
// gates read of them. The selection tools own their behaviour and add what
// they need.

#include "model/DocumentSelection.h"
#include "model/HueSaturationSettings.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "selection/SelectionSettings.h"

#include <optional>
#include <vector>

namespace lv {

// The lasso or marquee outline being drawn.
struct LassoDraft {
    std::vector<gfx::Point> points;
    std::optional<gfx::Point> cursor;
    SelectionMode mode = SelectionMode::replace;
    LassoKind kind = LassoKind::freehand;
    std::optional<gfx::Point> anchor;
    friend bool operator==(const LassoDraft&, const LassoDraft&) = default;
};

// Pixels being moved inside a selection with the move tool.
struct PixelMove {
    Uuid layerID;
    bool duplicate = false; // the lifted pixels are a copy; the originals stay
};

// The open Color Range dialog.
struct ColorRangeEdit {
    Uuid layerID;
    HueSampleMode sampleMode = HueSampleMode::replace;
    std::optional<HueSampleMode> held; // forced by a held modifier key
};

} // namespace lv
