#pragma once
// The crop frame as the canvas edits it: the rectangle the crop tool shows,
// the ratio chosen in the options bar, one drag of the frame with its
// snapping rules, and the command that applies it.

#include "model/TransformHandles.h"
#include "platform/gfx/Geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lv {

class EditorSession;

// One drag of the crop frame, from the press to the release.
struct CropDrag {
    enum class Kind : uint8_t { resize, create, move };
    struct Mode {
        Kind kind = Kind::create;
        int handle = 0; // resize only: 0 to 7, clockwise from the top-left corner
        friend bool operator==(const Mode&, const Mode&) = default;
    };

    gfx::Point start;  // document point of the press
    gfx::Rect original; // the frame at the press
    Mode mode;

    // The frame for the pointer: a move offsets the original, a new frame
    // spans from the press (held to `ratio` when there is one, centred on
    // the press when asked), a handle resizes (about the centre when asked,
    // proportionally with a ratio). Standardised, edges on whole pixels, at
    // least 1 x 1.
    gfx::Rect resolvedRect(std::optional<double> ratio, bool centred, gfx::Point pointer) const;
};

// The lines a crop drag snaps to, taken once at the press.
struct CropSnap {
    std::vector<double> xs;
    std::vector<double> ys;
    double tolerance = 0; // document pixels

    // The line nearest the value within the tolerance (the first of equally
    // near lines), or none.
    static std::optional<double> nearestLine(std::span<const double> lines, double value, double tolerance);
    // Over the edges, the correction (line - edge) of smallest size among
    // their nearest lines; 0 when no edge has one.
    static double smallestCorrection(std::span<const double> edges, std::span<const double> lines, double tolerance);
};

// The frame the crop tool shows: the pending rectangle or the whole canvas;
// none unless the tool is the crop tool and a document is open.
std::optional<gfx::Rect> effectiveCropRect(const EditorSession& session);
// Width over height of the chosen ratio; none for "Free".
std::optional<double> cropAspectRatio(const EditorSession& session);
void clearCropRect(EditorSession& session);
// The rectangle of the given width-over-height ratio that keeps r's left
// edge, width and vertical centre, snapped to whole pixels; none when it is
// no valid crop rectangle (a side over 30,000 pixels).
std::optional<gfx::Rect> cropRectFittedToRatio(const gfx::Rect& r, double ratio);
// Stores the ratio choice and, when it changed, fits the crop frame to it.
void chooseCropRatio(EditorSession& session, const std::string& choice);
// Crops the canvas to the pending rectangle ("Crop"); the crop engine does
// the work, asynchronously.
void commitCrop(EditorSession& session);

} // namespace lv
