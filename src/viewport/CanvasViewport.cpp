#include "viewport/CanvasViewport.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lv {

namespace {
double clampZoom(double zoom) { return std::clamp(zoom, minViewportZoom, maxViewportZoom); }

constexpr std::array<double, 17> zoomLadder = {1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3,
                                               1,       1.25,    1.5,     2,       3,       4,
                                               5,       6,       8,       12,      16};
} // namespace

double CanvasViewport::pointsPerPixel() const { return zoom / std::max(backingScale, 0.0001); }

void CanvasViewport::fit(double documentWidth, double documentHeight)
{
    if (viewSize.width > 0 && viewSize.height > 0) {
        const double byWidth = std::max(viewSize.width - 96, 1.0) / documentWidth;
        const double byHeight = std::max(viewSize.height - 96, 1.0) / documentHeight;
        zoom = clampZoom(std::min(byWidth, byHeight) * backingScale);
        pan = {};
    }
    followsFit = true;
}

double CanvasViewport::nextZoomStep(int step) const
{
    const double tolerance = std::max(std::fabs(zoom) * 1e-9, 1e-9);
    if (step > 0) {
        for (double level : zoomLadder)
            if (level > zoom + tolerance) return level;
    } else if (step < 0) {
        for (auto it = zoomLadder.rbegin(); it != zoomLadder.rend(); ++it)
            if (*it < zoom - tolerance) return *it;
    }
    return zoom;
}

void CanvasViewport::setZoom(double newZoom, gfx::Point anchor, double documentWidth, double documentHeight)
{
    if (!std::isfinite(newZoom)) return;
    const double s0 = zoom / backingScale;
    zoom = clampZoom(newZoom);
    const double s1 = zoom / backingScale;
    const auto axis = [&](double anchorCoord, double viewExtent, double docExtent, double pan) {
        const double c = viewExtent * 0.5;
        const double oldOrigin = c - docExtent * s0 / 2 + pan;
        const double point = (anchorCoord - oldOrigin) / s0;
        return anchorCoord - point * s1 - (c - docExtent * s1 / 2);
    };
    pan = {axis(anchor.x, viewSize.width, documentWidth, pan.width),
           axis(anchor.y, viewSize.height, documentHeight, pan.height)};
    followsFit = false;
}

} // namespace lv
