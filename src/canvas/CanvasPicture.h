#pragma once
// The picture under the overlays, kept at the view's device pixels between
// repaints: only the parts that changed are drawn again, so that a moving
// brush outline or the marching ants repaint from it without drawing the
// document anew.

#include "platform/gfx/Geometry.h"

#include <QImage>
#include <QSize>

namespace lv {

class EditorSession;
class CanvasController;

class CanvasPicture {
public:
    // Makes the image for a new device size or scale; true when it did (all
    // of it must then be drawn).
    bool resize(QSize deviceSize, double deviceScale);
    // Draws the document as the canvas shows it inside the rectangle (view points).
    void render(const EditorSession& session, CanvasController& controller, const gfx::Rect& viewRect);
    const QImage& image() const { return image_; }

private:
    QImage image_;
    double scale_ = 1;
};

} // namespace lv
