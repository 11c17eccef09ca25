#include "text/TextBoxGeometry.h"

#include "model/LayerText.h"
#include "text/TextRendering.h"

#include <algorithm>
#include <cmath>

namespace lv {

gfx::AffineTransform TextBoxGeometry::boxToView() const
{
    const double sx = logicalSize.width > 0 ? transform.size.width / logicalSize.width : 1;
    const double sy = logicalSize.height > 0 ? transform.size.height / logicalSize.height : 1;
    return gfx::AffineTransform::scale(sx * scale, sy * scale)
        .concatenating(gfx::AffineTransform::rotation(transform.radians()))
        .concatenating(gfx::AffineTransform::translation(anchor.x, anchor.y));
}

gfx::AffineTransform TextBoxGeometry::textToView() const
{
    const double w = std::max(logicalSize.width - 2 * textPadding, 0.0);
    const double h = std::max(logicalSize.height - 2 * textPadding, 0.0);
    const gfx::AffineTransform mirror{transform.flipX ? -1.0 : 1.0, 0, 0, transform.flipY ? -1.0 : 1.0,
                                      transform.flipX ? w : 0.0, transform.flipY ? h : 0.0};
    return mirror.concatenating(gfx::AffineTransform::translation(textPadding, textPadding)).concatenating(boxToView());
}

double TextBoxGeometry::handleSize() const
{
    const double ratio = logicalSize.width > 0 ? transform.size.width * scale / logicalSize.width : 0;
    return ratio >= 0.01 ? std::max(2.0, 6 / ratio) : 600;
}

double TextBoxGeometry::handleReach() const
{
    return std::min(std::min(logicalSize.width, logicalSize.height) / 3, 10 * handleSize() / 6);
}

TextBoxGeometry textBoxGeometry(const CanvasViewport& viewport, gfx::Size documentSize, const LayerTransform& transform,
                                gfx::Size logicalSize)
{
    TextBoxGeometry g;
    g.transform = transform;
    g.logicalSize = logicalSize;
    g.scale = viewport.pointsPerPixel();
    g.anchor = viewport.viewPoint(transform.documentPoint(0, 0), documentSize.width, documentSize.height);
    return g;
}

gfx::Point textBoxHandlePosition(int handle)
{
    static constexpr gfx::Point positions[8] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}};
    return positions[((handle % 8) + 8) % 8];
}

std::optional<int> textBoxHandleAt(const TextBoxGeometry& geometry, gfx::Point p)
{
    const double w = geometry.logicalSize.width, h = geometry.logicalSize.height, r = geometry.handleReach();
    if (p.x < -r || p.y < -r || p.x > w + r || p.y > h + r) return std::nullopt;
    if (p.y <= r) return p.x <= r ? 0 : p.x >= w - r ? 2 : 1;
    if (p.y >= h - r) return p.x <= r ? 6 : p.x >= w - r ? 4 : 5;
    if (p.x >= w - r) return 3;
    if (p.x <= r) return 7;
    return std::nullopt;
}

int textBoxResizeDirection(int handle, double rotation)
{
    const long k = std::isfinite(rotation) ? long(std::round(rotation / 45)) : 0;
    return int((((k + handle % 4) % 4) + 4) % 4);
}

TextBoxResize beginTextBoxResize(const TextDraft& draft, int handle, const LayerTransform& shown, gfx::Size logicalSize,
                                 gfx::Point documentPoint)
{
    TextBoxResize resize;
    resize.handle = handle;
    resize.draft = draft;
    resize.start = shown;
    resize.startPoint = documentPoint;
    if (!draft.style.boxSize) {
        resize.draft.style.boxSize = logicalSize;
        resize.draft.transform = shown;
        resize.draft.origin = shown.origin;
    }
    return resize;
}

std::optional<TextDraft> resizedTextDraft(const TextBoxResize& resize, gfx::Point p)
{
    const LayerTransform& t0 = resize.start;
    const double dx = p.x - resize.startPoint.x, dy = p.y - resize.startPoint.y;
    const double a = t0.radians();
    const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
    const gfx::Point f = textBoxHandlePosition(resize.handle);
    const double w0 = t0.size.width, h0 = t0.size.height;
    const gfx::Size box = resize.draft.style.boxSize.value_or(t0.size);
    const double minW = w0 * minTextBoxSide / box.width, minH = h0 * minTextBoxSide / box.height;

    const double left = f.x == 0 ? std::min(w0 - minW, u) : 0;
    const double right = f.x == 1 ? std::max(left + minW, w0 + u) : w0;
    const double top = f.y == 0 ? std::min(h0 - minH, v) : 0;
    const double bottom = f.y == 1 ? std::max(top + minH, h0 + v) : h0;

    const gfx::Size newBox{std::round((right - left) * box.width / w0), std::round((bottom - top) * box.height / h0)};
    if (!std::isfinite(newBox.width) || !std::isfinite(newBox.height) || newBox.width < minTextBoxSide ||
        newBox.height < minTextBoxSide || newBox.width > maxTextBoxSide || newBox.height > maxTextBoxSide ||
        newBox.width * newBox.height > maxTextBoxArea)
        return std::nullopt;

    LayerTransform t1 = t0;
    t1.size = {w0 * newBox.width / box.width, h0 * newBox.height / box.height};
    t1.origin = t0.documentPoint(left / w0, top / h0) - t1.documentPoint(0, 0) + t0.origin;
    if (!t1.isValid()) return std::nullopt;
    TextDraft changed = resize.draft;
    changed.origin = t1.origin;
    changed.transform = t1;
    changed.style.boxSize = newBox;
    return changed;
}

} // namespace lv
