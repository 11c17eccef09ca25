#pragma once
// The open free transform: a draft transform the canvas shows live and the
// session applies as one undo step when the edit ends; and the Alt-drag
// duplicate that rides on it.

#include "model/CanvasDocument.h"
#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lv {

// Pixels lifted from a selection and being transformed; the selection tools
// make and settle it.
struct FloatingTransform {
    Uuid sourceID;
    std::shared_ptr<const CanvasDocument> before; // the document before the lift
    std::optional<Uuid> beforeActive;
    LayerTransform original; // of the lifted pixels
    gfx::Size pixelSize;
};

// Several layers transformed together: the group's frame when the edit began
// and each member's transform then.
struct TransformGroup {
    LayerTransform box;
    std::unordered_map<Uuid, LayerTransform> originals;
};

struct TransformEdit {
    Uuid layerID;          // the active layer when the edit began
    LayerTransform draft;  // of the layer, of its mask or the group's box
    bool persistent = false; // outlives the mouse-up that opened it
    std::optional<FloatingTransform> floating;
    std::optional<std::array<gfx::Point, 4>> corners; // Distort: top-left, top-right, bottom-right, bottom-left
    bool mask = false;     // targets the mask's own placement
    std::optional<TransformGroup> group;
    bool fromFields = false; // opened by the inspector's number fields
};

// An Alt-drag duplicate in progress.
struct TransformDuplicate {
    std::vector<Uuid> copies;         // the selected root copies
    std::unordered_set<Uuid> source;  // the selection before duplicating
    std::optional<Uuid> primary;      // the active layer before duplicating
};

// Snap lines to draw during a drag.
struct SnapLines {
    std::vector<double> xs; // vertical lines
    std::vector<double> ys; // horizontal lines
    friend bool operator==(const SnapLines&, const SnapLines&) = default;
};

// A usable crop frame: finite, each side 1 to 30,000 pixels, its minimum
// corner within ±1,000,000.
bool isValidCropRect(const gfx::Rect& rect);

} // namespace lv
