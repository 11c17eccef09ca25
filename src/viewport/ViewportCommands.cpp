#include "viewport/ViewportCommands.h"

#include "viewport/ViewportState.h"

namespace lv {

void fitViewportToDocument(EditorSession& session)
{
    if (!session.document()) return;
    const CanvasDocument& doc = *session.document();
    viewportState(session).viewport.modify([&](CanvasViewport& viewport) {
        viewport.fit(static_cast<double>(doc.width), static_cast<double>(doc.height));
    });
}

void zoomViewport(EditorSession& session, double zoom, std::optional<gfx::Point> anchor)
{
    if (!session.document()) return;
    const CanvasDocument& doc = *session.document();
    CanvasViewport viewport = viewportState(session).viewport.get();
    const gfx::Point point = anchor.value_or(gfx::Point{viewport.viewSize.width / 2, viewport.viewSize.height / 2});
    viewport.setZoom(zoom, point, static_cast<double>(doc.width), static_cast<double>(doc.height));
    viewportState(session).viewport.set(viewport);
}

void stepZoom(EditorSession& session, int step)
{
    if (!session.document() || step == 0) return;
    const double level = viewportState(session).viewport->nextZoomStep(step);
    if (level == viewportState(session).viewport->zoom) return;
    zoomViewport(session, level);
}

} // namespace lv
