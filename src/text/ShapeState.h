#pragma once
// The shape tool's state: the kind of shape, its line width and the shape
// being dragged out.

#include "model/LayerShape.h"
#include "platform/gfx/Geometry.h"
#include "session/EditorSession.h"
#include "session/Tracked.h"

#include <functional>
#include <optional>

namespace lv {

// The shape being dragged out.
struct ShapeDraft {
    ShapeKind kind = ShapeKind::rectangle;
    gfx::Point anchor;
    gfx::Rect rect;
    std::optional<gfx::Point> end;
    double cornerRadius = 0;
    friend bool operator==(const ShapeDraft&, const ShapeDraft&) = default;
};

// The next of rectangle, ellipse and line, wrapping.
ShapeKind nextShapeKind(ShapeKind kind);

// Closes the shape draft without drawing it.
void dropShapeDraft(EditorSession& session);

// Replaceable; the shape renderer installs its own when a tab is set up.
struct ShapeServices {
    // Renders the draft into a new shape layer above the active layer (undo
    // named by the kind) and closes the draft. The least form closes it.
    std::function<void(EditorSession&)> commitShapeDraft = dropShapeDraft;
};

struct ShapeState {
    Tracked<ShapeKind> shapeKind{ShapeKind::rectangle};
    Tracked<double> shapeLineWidth{4};
    Tracked<std::optional<ShapeDraft>> shapeDraft;
    ShapeServices services;
};

inline ShapeState& shapeState(EditorSession& session) { return session.state<ShapeState>(); }
inline const ShapeState& shapeState(const EditorSession& session) { return session.state<ShapeState>(); }

} // namespace lv
