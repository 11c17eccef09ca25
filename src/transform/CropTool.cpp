#include "transform/CropTool.h"

#include "model/LayerTransform.h"
#include "session/EditorSession.h"
#include "transform/TransformEdit.h"
#include "transform/TransformState.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

double signOrPositive(double v) { return v < 0 ? -1.0 : 1.0; }

} // namespace

gfx::Rect CropDrag::resolvedRect(std::optional<double> ratio, bool centred, gfx::Point pointer) const
{
    gfx::Rect rect;
    switch (mode.kind) {
    case Kind::move:
        rect = original.offsetBy(pointer.x - start.x, pointer.y - start.y);
        break;
    case Kind::create: {
        gfx::Point d = pointer - start;
        if (ratio && *ratio > 0 && std::isfinite(*ratio)) {
            if (std::fabs(d.x) > std::fabs(d.y) * *ratio)
                d.y = std::fabs(d.x) / *ratio * signOrPositive(d.y);
            else
                d.x = std::fabs(d.y) * *ratio * signOrPositive(d.x);
        }
        if (centred)
            rect = gfx::Rect(start.x - std::fabs(d.x), start.y - std::fabs(d.y), 2 * std::fabs(d.x), 2 * std::fabs(d.y));
        else
            rect = gfx::Rect(std::min(start.x, start.x + d.x), std::min(start.y, start.y + d.y), std::fabs(d.x),
                             std::fabs(d.y));
        break;
    }
    case Kind::resize: {
        TransformDrag drag;
        drag.original.origin = original.standardized().origin;
        drag.original.size = original.standardized().size;
        drag.start = start;
        drag.mode = {TransformDrag::Kind::resize, mode.handle};
        const LayerTransform t = drag.draggedTransform(ratio.has_value(), false, centred, pointer);
        rect = gfx::Rect(t.origin, t.size); // mirroring the drag produced is dropped
        break;
    }
    }
    rect = rect.standardized();
    const double x0 = std::round(rect.minX()), y0 = std::round(rect.minY());
    return {x0, y0, std::max(1.0, std::round(rect.maxX()) - x0), std::max(1.0, std::round(rect.maxY()) - y0)};
}

std::optional<double> CropSnap::nearestLine(std::span<const double> lines, double value, double tolerance)
{
    std::optional<double> best;
    double bestDistance = 0;
    for (double line : lines) {
        const double distance = std::fabs(line - value);
        if (!(distance <= tolerance)) continue;
        if (!best || distance < bestDistance) {
            best = line;
            bestDistance = distance;
        }
    }
    return best;
}

double CropSnap::smallestCorrection(std::span<const double> edges, std::span<const double> lines, double tolerance)
{
    std::optional<double> best;
    for (double edge : edges) {
        const auto line = nearestLine(lines, edge, tolerance);
        if (!line) continue;
        const double correction = *line - edge;
        if (!best || std::fabs(correction) < std::fabs(*best)) best = correction;
    }
    return best.value_or(0);
}

std::optional<gfx::Rect> effectiveCropRect(const EditorSession& session)
{
    if (session.target.tool.get() != NavigationTool::crop || !session.document()) return std::nullopt;
    if (const auto& rect = transformState(session).cropRect.get()) return rect;
    const CanvasDocument& doc = *session.document();
    return gfx::Rect(0, 0, static_cast<double>(doc.width), static_cast<double>(doc.height));
}

std::optional<double> cropAspectRatio(const EditorSession& session)
{
    const std::string& choice = transformState(session).cropRatioChoice.get();
    if (choice == "Original") {
        if (!session.document() || session.document()->height <= 0) return std::nullopt;
        return static_cast<double>(session.document()->width) / static_cast<double>(session.document()->height);
    }
    if (choice == "1:1") return 1.0;
    if (choice == "4:3") return 4.0 / 3.0;
    if (choice == "3:4") return 0.75;
    if (choice == "16:9") return 16.0 / 9.0;
    if (choice == "9:16") return 0.5625;
    return std::nullopt;
}

void clearCropRect(EditorSession& session) { transformState(session).cropRect.set(std::nullopt); }

std::optional<gfx::Rect> cropRectFittedToRatio(const gfx::Rect& r, double ratio)
{
    if (!(ratio > 0) || !std::isfinite(ratio)) return std::nullopt;
    const double h = r.width() / ratio;
    const gfx::Rect fitted = gfx::Rect(r.minX(), r.midY() - h / 2, r.width(), h).standardized();
    const double x = std::round(fitted.minX()), y = std::round(fitted.minY());
    const double w = std::max(1.0, std::round(fitted.maxX()) - x), hh = std::max(1.0, std::round(fitted.maxY()) - y);
    const gfx::Rect snapped(x, y, w, hh);
    if (!isValidCropRect(snapped)) return std::nullopt;
    return snapped;
}

void chooseCropRatio(EditorSession& session, const std::string& choice)
{
    TransformState& state = transformState(session);
    if (state.cropRatioChoice.get() == choice) return;
    state.cropRatioChoice.set(choice);
    const auto r = effectiveCropRect(session);
    const auto ratio = cropAspectRatio(session);
    if (!r || !ratio) return;
    if (const auto fitted = cropRectFittedToRatio(*r, *ratio); fitted && fitted != state.cropRect.get())
        state.cropRect.set(*fitted);
}

void commitCrop(EditorSession& session)
{
    if (transformState(session).services.commitCrop) transformState(session).services.commitCrop(session);
}

} // namespace lv
