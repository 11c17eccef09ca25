#include "session/GuideCommands.h"

#include "session/EditorSession.h"
#include "session/TransformSession.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lv {

namespace {

// Distances users perceive are 10 view points for snapping, 5 for picking.
constexpr double snapDistancePoints = 10;
constexpr double pickDistancePoints = 5;

double onScreenScale(const CanvasViewport& viewport) { return viewport.zoom / viewport.backingScale; }

struct Extent {
    double min, max;
};

// The axis-aligned extent of a layer's box as shown now, along x or y.
Extent layerExtent(const EditorSession& session, const ImageLayer& layer, bool alongX)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const gfx::Point& p : displayTransform(session, layer).corners()) {
        const double v = alongX ? p.x : p.y;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

void refreshCanvas(EditorSession& session)
{
    if (const auto& refresh = session.view.refreshCanvasPreview.get()) refresh();
}

} // namespace

std::vector<CanvasGuide> effectiveGuides(const EditorSession& session)
{
    std::vector<CanvasGuide> guides;
    if (session.document()) guides = session.document()->guides;
    if (const auto& drag = session.guides.guideDrag.get()) {
        const CanvasGuide dragged{drag->id, drag->axis, drag->position};
        const auto existing = std::find_if(guides.begin(), guides.end(), [&](const CanvasGuide& g) { return g.id == drag->id; });
        if (existing != guides.end()) *existing = dragged;
        else if (drag->isNew) guides.push_back(dragged);
    }
    return guides;
}

SnapLines snapCandidates(const EditorSession& session, const UuidSet& excluded, bool includeCentres)
{
    SnapLines lines;
    const GuideState& g = session.guides;
    if (!g.snapEnabled.get() || !session.document()) return lines;
    const CanvasDocument& doc = *session.document();
    const double width = static_cast<double>(doc.width), height = static_cast<double>(doc.height);
    if (g.snapToDocumentBounds.get()) {
        lines.xs.push_back(0);
        lines.xs.push_back(width);
        lines.ys.push_back(0);
        lines.ys.push_back(height);
        if (includeCentres) {
            lines.xs.push_back(width * 0.5);
            lines.ys.push_back(height * 0.5);
        }
    }
    if (g.snapToLayers.get()) {
        for (const ImageLayer* layer : doc.visibleLayers()) {
            if (!layer->asset || excluded.contains(layer->id)) continue;
            const auto add = [&](std::vector<double>& out, Extent e) {
                out.push_back(std::round(e.min));
                if (includeCentres) out.push_back(std::round((e.min + e.max) * 0.5));
                out.push_back(std::round(e.max));
            };
            add(lines.xs, layerExtent(session, *layer, true));
            add(lines.ys, layerExtent(session, *layer, false));
        }
    }
    if (g.snapToGrid.get() && g.showsGrid.get()) {
        const std::vector<double> xs = g.layoutGrid->linePositions(width), ys = g.layoutGrid->linePositions(height);
        lines.xs.insert(lines.xs.end(), xs.begin(), xs.end());
        lines.ys.insert(lines.ys.end(), ys.begin(), ys.end());
    }
    if (g.snapToGuides.get() && g.showsGuides.get()) {
        for (const CanvasGuide& guide : effectiveGuides(session))
            (guide.axis == CanvasGuide::Axis::vertical ? lines.xs : lines.ys).push_back(guide.position);
    }
    return lines;
}

double snapGuidePosition(const EditorSession& session, CanvasGuide::Axis axis, std::optional<Uuid> excludedGuide,
                         double position)
{
    const GuideState& g = session.guides;
    if (!g.snapEnabled.get() || !session.document()) return position;
    const CanvasDocument& doc = *session.document();
    const double threshold = snapDistancePoints / std::max(onScreenScale(session.view.viewport.get()), 0.0001);
    const bool vertical = axis == CanvasGuide::Axis::vertical;
    const double extent = static_cast<double>(vertical ? doc.width : doc.height);

    std::vector<double> candidates;
    if (g.snapToGrid.get() && g.showsGrid.get()) candidates = g.layoutGrid->linePositions(extent);
    if (g.snapToGuides.get() && g.showsGuides.get())
        for (const CanvasGuide& guide : effectiveGuides(session))
            if (guide.axis == axis && guide.id != excludedGuide) candidates.push_back(guide.position);
    if (g.snapToDocumentBounds.get()) {
        candidates.push_back(0);
        candidates.push_back(extent * 0.5);
        candidates.push_back(extent);
    }
    if (g.snapToLayers.get()) {
        for (const ImageLayer* layer : doc.visibleLayers()) {
            if (!layer->asset) continue;
            const Extent e = layerExtent(session, *layer, vertical);
            candidates.push_back(std::round(e.min));
            candidates.push_back(std::round((e.min + e.max) * 0.5));
            candidates.push_back(std::round(e.max));
        }
    }

    std::optional<double> best;
    double bestDistance = 0;
    for (double candidate : candidates) {
        const double distance = std::fabs(candidate - position);
        if (distance <= threshold && (!best || distance < bestDistance)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best.value_or(position);
}

bool canEditGuides(const EditorSession& s)
{
    return s.document() && !s.guides.locksGuides.get() && !s.busy.isProjectBusy.get() && !s.sheets.isImporting.get() &&
           !s.sheets.showsNewDocument.get() && !s.adjust.levels.get() && !s.adjust.hueSaturation.get() &&
           !s.adjust.filterEdit.get() && !s.view.renamingLayerID.get();
}

std::optional<CanvasGuide> guideAtPoint(const EditorSession& session, double x, double y, double tolerance)
{
    if (!session.guides.showsGuides.get() || session.guides.locksGuides.get() || !session.document()) return std::nullopt;
    const CanvasViewport& viewport = session.view.viewport.get();
    const CanvasDocument& doc = *session.document();
    const double s = onScreenScale(viewport);
    std::optional<CanvasGuide> best;
    double bestDistance = 0;
    for (const CanvasGuide& guide : effectiveGuides(session)) {
        const bool vertical = guide.axis == CanvasGuide::Axis::vertical;
        const double viewExtent = vertical ? viewport.viewSize.width : viewport.viewSize.height;
        const double docExtent = static_cast<double>(vertical ? doc.width : doc.height);
        const double pan = vertical ? viewport.pan.width : viewport.pan.height;
        const double coordinate = s * guide.position + (viewExtent * 0.5 - docExtent * s * 0.5 + pan);
        const double distance = std::fabs(coordinate - (vertical ? x : y));
        if (distance <= tolerance && (!best || distance < bestDistance)) {
            best = guide;
            bestDistance = distance;
        }
    }
    return best;
}

void beginNewGuide(EditorSession& session, CanvasGuide::Axis axis, double position)
{
    if (!canEditGuides(session)) return;
    session.setShowsGuides(true);
    const Uuid id = Uuid::random();
    const double snapped = snapGuidePosition(session, axis, std::nullopt, position);
    session.guides.guideDrag.set(GuideDrag{id, axis, snapped, true, std::nullopt});
    refreshCanvas(session);
}

bool beginGuideMove(EditorSession& session, double x, double y)
{
    if (!canEditGuides(session)) return false;
    const auto guide = guideAtPoint(session, x, y, pickDistancePoints);
    if (!guide) return false;
    session.guides.guideDrag.set(GuideDrag{guide->id, guide->axis, guide->position, false, guide->position});
    refreshCanvas(session);
    return true;
}

void updateGuideDrag(EditorSession& session, double position)
{
    auto drag = session.guides.guideDrag.get();
    if (!drag) return;
    drag->position = snapGuidePosition(session, drag->axis, drag->id, position);
    session.guides.guideDrag.set(drag);
    refreshCanvas(session);
}

void endGuideDrag(EditorSession& session, bool deleteGuide)
{
    const auto drag = session.guides.guideDrag.get();
    if (!drag) return;
    session.guides.guideDrag.set(std::nullopt);
    const auto sameID = [&](const CanvasGuide& g) { return g.id == drag->id; };
    if (!deleteGuide) {
        if (drag->isNew) {
            session.recordChange("New Guide", [&] {
                session.updateDocument([&](CanvasDocument& doc) { doc.guides.push_back({drag->id, drag->axis, drag->position}); });
            });
        } else if (drag->original != drag->position) {
            session.recordChange("Move Guide", [&] {
                session.updateDocument([&](CanvasDocument& doc) {
                    const auto guide = std::find_if(doc.guides.begin(), doc.guides.end(), sameID);
                    if (guide != doc.guides.end()) guide->position = drag->position;
                });
            });
        }
    } else if (!drag->isNew) {
        session.recordChange("Delete Guide", [&] {
            session.updateDocument([&](CanvasDocument& doc) { std::erase_if(doc.guides, sameID); });
        });
    }
    refreshCanvas(session);
}

void clearGuides(EditorSession& session)
{
    if (!session.document() || session.document()->guides.empty()) return;
    session.recordChange("Clear Guides", [&] {
        session.updateDocument([](CanvasDocument& doc) { doc.guides.clear(); });
    });
    refreshCanvas(session);
}

} // namespace lv
