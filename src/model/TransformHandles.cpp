#include "model/TransformHandles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lv {

namespace {

constexpr std::array<gfx::Point, transformHandleCount> handlePositions = {{
    {0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5},
}};

gfx::Point rotate(gfx::Point v, double radians)
{
    const double cs = std::cos(radians), sn = std::sin(radians);
    return {v.x * cs - v.y * sn, v.x * sn + v.y * cs};
}

// Keeps the larger component of a Shift drag.
gfx::Point dominantAxis(gfx::Point d)
{
    return std::fabs(d.y) <= std::fabs(d.x) ? gfx::Point{d.x, 0} : gfx::Point{0, d.y};
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

LayerTransform resized(const LayerTransform& original, int handle, bool proportional, bool alt, gfx::Point d)
{
    const gfx::Point h = handlePositions[static_cast<size_t>(handle)];
    const gfx::Point a = alt ? gfx::Point{0.5, 0.5} : gfx::Point{1 - h.x, 1 - h.y};
    const double f = alt ? 2 : 1;
    const double w = original.size.width, hgt = original.size.height;
    const double theta = original.radians();
    const gfx::Point c = original.center();

    const gfx::Point anchor = c + rotate({(a.x - 0.5) * w, (a.y - 0.5) * hgt}, theta);
    const gfx::Point handlePoint = c + rotate({(h.x - 0.5) * w, (h.y - 0.5) * hgt}, theta);
    // The dragged handle relative to the anchor, in the box's own axes.
    const gfx::Point local = rotate(d + (handlePoint - anchor), -theta);

    const bool edgeAcross = h.x == 0.5; // top and bottom edges keep the width
    const bool edgeDown = h.y == 0.5;   // left and right edges keep the height
    const double wx = edgeAcross ? w : f * local.x * (2 * h.x - 1);
    const double wy = edgeDown ? hgt : f * local.y * (2 * h.y - 1);

    double newWidth, newHeight;
    if (!proportional) {
        newWidth = std::fabs(wx) >= 1 ? std::fabs(wx) : 1;
        newHeight = std::fabs(wy) >= 1 ? std::fabs(wy) : 1;
    } else {
        double s;
        if (edgeAcross) s = std::max(std::fabs(wy), 1.0) / hgt;
        else if (edgeDown) s = std::max(std::fabs(wx), 1.0) / w;
        // Projection on the diagonal, but the shorter side stays at least 1 pixel.
        else s = std::max((wx * w + wy * hgt) / (w * w + hgt * hgt), 1.0 / std::min(w, hgt));
        newWidth = s * w;
        newHeight = s * hgt;
    }

    // Dragging across the anchor mirrors the box.
    const double sx = wx < 0 ? -1 : 1, sy = wy < 0 ? -1 : 1;
    LayerTransform out = original;
    if (wx < 0) out.flipX = !out.flipX;
    if (wy < 0) out.flipY = !out.flipY;
    const gfx::Point centre =
        anchor + rotate({sx * (0.5 - a.x) * newWidth, sy * (0.5 - a.y) * newHeight}, theta);
    out.size = {newWidth, newHeight};
    out.origin = {centre.x - newWidth / 2, centre.y - newHeight / 2};
    return out;
}

} // namespace

gfx::Point transformHandleUnitPosition(int handle)
{
    if (handle < 0 || handle >= transformHandleCount) return {0.5, 0.5};
    return handlePositions[static_cast<size_t>(handle)];
}

LayerTransform TransformDrag::draggedTransform(bool ratioLock, bool shift, bool alt, gfx::Point pointer) const
{
    LayerTransform result = original;
    const gfx::Point d = pointer - start;
    switch (mode.kind) {
    case Kind::move:
        result.origin = original.origin + (shift ? dominantAxis(d) : d);
        break;
    case Kind::rotate: {
        const gfx::Point c = original.center();
        double angle = original.rotation +
                       degrees(std::atan2(pointer.y - c.y, pointer.x - c.x) - std::atan2(start.y - c.y, start.x - c.x));
        if (shift) angle = std::round(angle / 15) * 15; // the whole angle, halves away from zero
        result.rotation = angle;
        break;
    }
    case Kind::distort:
        return original;
    case Kind::resize:
        if (mode.handle < 0 || mode.handle >= transformHandleCount) return original;
        result = resized(original, mode.handle, ratioLock != shift, alt, d);
        break;
    }
    return result.isValid() ? result : original;
}

std::optional<std::array<gfx::Point, 4>> TransformDrag::draggedCorners(bool shift, gfx::Point pointer) const
{
    if (!originalCorners) return std::nullopt;
    gfx::Point d = pointer - start;
    if (shift) d = dominantAxis(d);

    std::array<bool, 4> moves{};
    if (mode.kind == Kind::move) {
        moves.fill(true);
    } else if (mode.kind == Kind::distort && mode.handle >= 0 && mode.handle < transformHandleCount) {
        const int k = mode.handle;
        moves[static_cast<size_t>(k / 2)] = true;
        if (k % 2 == 1) moves[static_cast<size_t>((k / 2 + 1) % 4)] = true;
    } else {
        return std::nullopt;
    }
    std::array<gfx::Point, 4> corners = *originalCorners;
    for (size_t i = 0; i < 4; ++i)
        if (moves[i]) corners[i] = corners[i] + d;
    return corners;
}

SnapResult nearestSnap(std::span<const double> values, std::span<const double> targets, double threshold)
{
    SnapResult best;
    double bestDistance = 0;
    for (double value : values)
        for (double target : targets) {
            const double distance = std::fabs(target - value);
            if (distance <= threshold && (!best.target || distance < bestDistance)) {
                best = {target, target - value};
                bestDistance = distance;
            }
        }
    return best;
}

} // namespace lv
