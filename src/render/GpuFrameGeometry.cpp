#include "render/GpuFrameGeometry.h"

#include <algorithm>
#include <cmath>

namespace lv {

GpuSurfaceSize gpuSurfaceSize(double width, double height, double backingScale)
{
    const auto side = [&](double points) {
        const double pixels = std::round(points * backingScale); // halves away from zero
        if (!std::isfinite(pixels) || pixels < 1) return int64_t{1};
        return static_cast<int64_t>(std::min(pixels, 1.0e9));
    };
    return {side(width), side(height)};
}

gfx::AffineTransform gpuFrameMapping(const CanvasViewGeometry& view, double documentWidth, double documentHeight)
{
    return view.documentToView(documentWidth, documentHeight)
        .concatenating(gfx::AffineTransform::scale(view.backingScale, view.backingScale));
}

GpuStackPlacement gpuStackPlacement(const CanvasViewGeometry& view, const gfx::AffineTransform& frameMapping)
{
    if (view.zoom >= 2) return {gfx::AffineTransform::identity(), 1, true};
    return {frameMapping, view.zoom, false};
}

std::array<gfx::Rect, 4> gpuOutlineBands(const gfx::Rect& d)
{
    return {gfx::Rect(d.minX() - 0.5, d.minY() - 0.5, d.width() + 1, 1),
            gfx::Rect(d.minX() - 0.5, d.maxY() - 0.5, d.width() + 1, 1),
            gfx::Rect(d.minX() - 0.5, d.minY() + 0.5, 1, d.height() - 1),
            gfx::Rect(d.maxX() - 0.5, d.minY() + 0.5, 1, d.height() - 1)};
}

} // namespace lv
