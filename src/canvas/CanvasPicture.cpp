#include "canvas/CanvasPicture.h"

#include "canvas/CanvasController.h"
#include "session/EditorSession.h"
#include "viewport/ViewportState.h"

#include <QPainter>

#include <cmath>

namespace lv {

bool CanvasPicture::resize(QSize deviceSize, double deviceScale)
{
    if (image_.size() == deviceSize && scale_ == deviceScale) return false;
    image_ = QImage(deviceSize.expandedTo(QSize(1, 1)), QImage::Format_RGBA8888_Premultiplied);
    scale_ = deviceScale;
    return true;
}

void CanvasPicture::render(const EditorSession& session, CanvasController& controller, const gfx::Rect& viewRect)
{
    QPainter painter(&image_);
    painter.scale(scale_, scale_);
    const QRectF area(viewRect.minX(), viewRect.minY(), viewRect.width(), viewRect.height());
    painter.fillRect(area, QColor(40, 40, 40));
    if (!session.document()) return;
    const CanvasDocument& doc = *session.document();
    const CanvasViewport& v = viewportState(session).viewport.get();
    const gfx::Rect bounds = controller.renderBounds().value_or(gfx::Rect(0, 0, 1, 1));
    const gfx::Rect shown = v.viewRect(bounds, static_cast<double>(doc.width), static_cast<double>(doc.height));
    painter.fillRect(QRectF(shown.minX(), shown.minY(), shown.width(), shown.height()).intersected(area), QColor(236, 236, 236));
}

} // namespace lv
