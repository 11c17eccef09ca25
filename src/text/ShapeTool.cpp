#include "text/ShapeTool.h"

#include "text/ShapeState.h"

#include <cmath>
#include <numbers>

namespace lv {

namespace {

gfx::Point rounded(gfx::Point p) { return {std::round(p.x), std::round(p.y)}; }

} // namespace

void dropShapeDraft(EditorSession& session) { shapeState(session).shapeDraft.set(std::nullopt); }

void beginShapeDraft(EditorSession& session, gfx::Point point)
{
    if (session.target.tool.get() != NavigationTool::shape || !session.canEditDocument()) return;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    ShapeDraft draft;
    draft.kind = shapeState(session).shapeKind.get();
    draft.anchor = rounded(point);
    draft.rect = gfx::Rect(draft.anchor, {});
    shapeState(session).shapeDraft.set(draft);
}

void dragShapeDraft(EditorSession& session, bool constrain, bool fromCentre, gfx::Point point)
{
    const auto& current = shapeState(session).shapeDraft.get();
    if (!current || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
    ShapeDraft draft = *current;
    const gfx::Point a = draft.anchor;
    gfx::Point d = rounded(point) - a;
    if (draft.kind == ShapeKind::line) {
        if (constrain) {
            const double length = std::hypot(d.x, d.y);
            const double angle = std::round(std::atan2(d.y, d.x) / (std::numbers::pi / 4)) * (std::numbers::pi / 4);
            d = {std::round(length * std::cos(angle)), std::round(length * std::sin(angle))};
        }
        const gfx::Point start = fromCentre ? a - d : a;
        draft.end = a + d;
        draft.rect = gfx::Rect(std::min(start.x, a.x + d.x), std::min(start.y, a.y + d.y), std::fabs(a.x + d.x - start.x),
                               std::fabs(a.y + d.y - start.y));
    } else {
        if (constrain) {
            const double side = std::max(std::fabs(d.x), std::fabs(d.y));
            d = {std::copysign(side, d.x), std::copysign(side, d.y)};
        }
        draft.rect = fromCentre ? gfx::Rect(a.x - std::fabs(d.x), a.y - std::fabs(d.y), 2 * std::fabs(d.x), 2 * std::fabs(d.y))
                                : gfx::Rect(std::min(a.x, a.x + d.x), std::min(a.y, a.y + d.y), std::fabs(d.x), std::fabs(d.y));
    }
    shapeState(session).shapeDraft.set(draft);
}

void commitShapeDraft(EditorSession& session)
{
    if (shapeState(session).shapeDraft.get()) shapeState(session).services.commitShapeDraft(session);
}

} // namespace lv
