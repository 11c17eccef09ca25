#pragma once
// The shape tool's state: the kind of shape, its corner radius and line
// width, the shape being dragged out, and the previews of rounded rectangles
// under a free transform.

#include "model/LayerShape.h"
#include "platform/base/Expected.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "session/EditorSession.h"
#include "session/Tracked.h"

#include <functional>
#include <optional>
#include <unordered_map>

namespace lv {

// The shape being dragged out.
struct ShapeDraft {
    ShapeKind kind = ShapeKind::rectangle;
    gfx::Point anchor;               // the press, rounded to whole pixels
    gfx::Rect rect;                  // the box dragged so far
    std::optional<gfx::Point> end;   // a line's free end, not rounded
    double cornerRadius = 0;
    friend bool operator==(const ShapeDraft&, const ShapeDraft&) = default;
};

// The next of rectangle, ellipse and line, wrapping.
ShapeKind nextShapeKind(ShapeKind kind);

// Closes the shape draft without drawing it.
void dropShapeDraft(EditorSession& session);

// Replaceable; a new state holds the shape tool's own.
struct ShapeServices {
    // The layer list's thumbnail of a new shape's picture.
    std::function<Expected<gfx::ImageRef, gfx::ImageError>(const gfx::Image&)> makeThumbnail;
};

// The last transform preview of a rounded rectangle: its pixel size and picture.
struct ShapePreview {
    int64_t width = 0, height = 0;
    gfx::ImageRef image;
};

struct ShapeState {
    ShapeState();
    Tracked<ShapeKind> shapeKind{ShapeKind::rectangle};
    Tracked<double> shapeCornerRadius{0};
    Tracked<double> shapeLineWidth{4};
    Tracked<std::optional<ShapeDraft>> shapeDraft;
    // Per layer id; emptied the first time a preview is asked for with no free transform open.
    std::unordered_map<Uuid, ShapePreview> shapeTransformPreviewCache;
    ShapeServices services;
};

inline ShapeState& shapeState(EditorSession& session) { return session.state<ShapeState>(); }
inline const ShapeState& shapeState(const EditorSession& session) { return session.state<ShapeState>(); }

} // namespace lv
