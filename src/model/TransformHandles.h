#pragma once
// The geometry of dragging a free transform: a handle resizes (about the
// opposite handle, or the centre with Alt), a drag inside moves, a drag
// outside rotates, and in Distort mode corners move on their own. Values in,
// values out; snapping and storing the result belong to the callers.
//
// Handles are numbered 0 to 7 clockwise from the top-left corner; even ones
// are corners (handle 2k is corner k of LayerTransform::corners()).

#include "model/LayerTransform.h"
#include "platform/gfx/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace lv {

inline constexpr int transformHandleCount = 8;

// The handle's position in unit box coordinates (u across, v down); the
// centre for an index outside 0 to 7.
gfx::Point transformHandleUnitPosition(int handle);

struct TransformDrag {
    enum class Kind : uint8_t { resize, distort, move, rotate };
    struct Mode {
        Kind kind = Kind::move;
        int handle = 0; // for resize and distort
        friend bool operator==(const Mode&, const Mode&) = default;
    };

    LayerTransform original; // the draft when the drag began
    gfx::Point start;        // pointer at mouse-down, document pixels
    Mode mode;
    // The Distort corners when the drag began: top-left, top-right,
    // bottom-right, bottom-left.
    std::optional<std::array<gfx::Point, 4>> originalCorners;

    // The transform for the pointer at `pointer`. Shift toggles the ratio
    // lock while resizing, keeps moves on one axis and rotations on 15-degree
    // steps. A result that would not be valid gives `original` unchanged, so
    // the box simply stops following the pointer.
    LayerTransform draggedTransform(bool ratioLock, bool shift, bool alt, gfx::Point pointer) const;

    // The Distort corners for the pointer: a corner handle moves its corner, an
    // edge handle the two corners of its edge, a move all four; none in resize
    // and rotate mode or without original corners.
    std::optional<std::array<gfx::Point, 4>> draggedCorners(bool shift, gfx::Point pointer) const;
};

struct SnapResult {
    std::optional<double> target; // none when nothing lies within the threshold
    double offset = 0;            // target - value
    friend bool operator==(const SnapResult&, const SnapResult&) = default;
};

// The closest (value, target) pair within `threshold` (inclusive); the first
// of equally close pairs wins.
SnapResult nearestSnap(std::span<const double> values, std::span<const double> targets, double threshold);

} // namespace lv
