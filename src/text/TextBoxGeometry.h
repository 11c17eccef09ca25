#pragma once
// Where the inline editor's text box lies on the canvas, and its eight
// resize handles: the box is laid out in layout units (the picture's pixels)
// and placed by the draft's shown transform, each axis with its own scale,
// turned by its rotation; flips mirror the text inside the box, not the box.
// Handles are numbered clockwise from the top-left corner.

#include "model/LayerTransform.h"
#include "platform/gfx/Geometry.h"
#include "text/TextEdits.h"
#include "viewport/CanvasViewport.h"

#include <optional>

namespace lv {

struct TextBoxGeometry {
    LayerTransform transform; // the placement in document pixels
    gfx::Size logicalSize;    // the box in layout units
    gfx::Point anchor;        // the view point of the box's corner (0, 0)
    double scale = 1;         // view points per document pixel
    friend bool operator==(const TextBoxGeometry&, const TextBoxGeometry&) = default;

    // Layout units of the box to view points.
    gfx::AffineTransform boxToView() const;
    // The text's own frame (the box inset by the padding, mirrored as the
    // transform's flips say) to view points.
    gfx::AffineTransform textToView() const;
    // A handle's side in layout units: 6 view points, never under 2 units
    // (600 when the box is drawn at under a hundredth of a point per unit).
    double handleSize() const;
    // How far around the box's edges a handle answers.
    double handleReach() const;
};

TextBoxGeometry textBoxGeometry(const CanvasViewport& viewport, gfx::Size documentSize, const LayerTransform& transform,
                                gfx::Size logicalSize);

// The handle's position on the box, 0 to 1 across it.
gfx::Point textBoxHandlePosition(int handle);
// The handle under a point of the box (layout units): the corners and edge
// middles of a ring of the reach around the edges; none inside or outside.
std::optional<int> textBoxHandleAt(const TextBoxGeometry& geometry, gfx::Point boxPoint);

// The resize cursor's direction for a handle of a box turned by `rotation`
// degrees: 0 the top-left diagonal, 1 vertical, 2 the top-right diagonal, 3
// horizontal; one step further for every 45 degrees. Flips change nothing.
int textBoxResizeDirection(int handle, double rotation);

// A handle drag in progress: what it started from.
struct TextBoxResize {
    int handle = 0;
    TextDraft draft;       // the draft when it started (box text by then)
    LayerTransform start;  // the placement when it started
    gfx::Point startPoint; // document pixels
};

// Starts a drag of the handle: point text becomes box text of its current
// size at once (the draft to store is the resize's own).
TextBoxResize beginTextBoxResize(const TextDraft& draft, int handle, const LayerTransform& shown, gfx::Size logicalSize,
                                 gfx::Point documentPoint);
// The draft with its box resized to the pointer: the dragged edges follow it,
// the others stay, the box is never under 16 layout units a side and never
// turns over; none for a step that would leave the limits.
std::optional<TextDraft> resizedTextDraft(const TextBoxResize& resize, gfx::Point documentPoint);

} // namespace lv
