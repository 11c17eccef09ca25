#pragma once
// The unfinished selection edits a session holds: what the session and the
// gates read of them. The selection tools own their behaviour and add what
// they need.

#include "model/DocumentSelection.h"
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
};

// Pixels being moved inside a selection with the move tool.
struct PixelMove {
    Uuid layerID;
};

// The open Color Range dialog.
struct ColorRangeEdit {
    Uuid layerID;
};

} // namespace lv
