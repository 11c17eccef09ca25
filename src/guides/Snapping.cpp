/*
 * Collects snap lines from the canvas bounds, visible layers, grid and guides, as the user's
 * switches allow. snapCandidates returns them for both axes and leaves the choice to the tools,
 * while snapGuidePosition gathers one axis and picks the nearest line itself. Both work in
 * document pixels, and the order in which lines are added matters, since it carries their
 * priority.
 */
#include "guides/Snapping.h"

#include "guides/GuideCommands.h"
#include "guides/GuideState.h"
#include "transform/TransformSession.h"
#include "viewport/ViewportState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lv {

namespace {

// A guide snaps to a line within 10 view points.
constexpr double snapDistancePoints = 10;

struct Extent {
    double min, max;
};

// The axis-aligned extent of a layer's box as shown now, along x or y.
Extent layerExtent(const EditorSession& session, const ImageLayer& layer, bool alongX)
{
    // The inverted infinities let the first corner set both ends. Going through all corners gives
    // a rotated layer its bounding box.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const gfx::Point& p : displayTransform(session, layer).corners()) {
        const double v = alongX ? p.x : p.y;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

} // namespace

// Zoom 2 on a display with backing scale 2 is one view point per document pixel.
double onScreenScale(const CanvasViewport& viewport) { return viewport.zoom / viewport.backingScale; }

SnapLines snapCandidates(const EditorSession& session, const UuidSet& excluded, bool includeCentres)
{
    SnapLines lines;
    const GuideState& g = guideState(session);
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
            // A caller moving layers must exclude them, or they would snap to their own edges.
            if (!layer->asset || excluded.contains(layer->id)) continue;
            const auto add = [&](std::vector<double>& out, Extent e) {
                out.push_back(std::round(e.min));
                // The centre comes from the unrounded edges: 10.4 and 20.5 give 10, 15 and 21,
                // whereas the rounded edges would put the centre at 16.
                if (includeCentres) out.push_back(std::round((e.min + e.max) * 0.5));
                out.push_back(std::round(e.max));
            };
            add(lines.xs, layerExtent(session, *layer, true));
            add(lines.ys, layerExtent(session, *layer, false));
        }
    }
    // Hidden grid lines do not attract, even with their snap switch on; the same goes for guides
    // below.
    if (g.snapToGrid.get() && g.showsGrid.get()) {
        const std::vector<double> xs = g.layoutGrid->linePositions(width), ys = g.layoutGrid->linePositions(height);
        lines.xs.insert(lines.xs.end(), xs.begin(), xs.end());
        lines.ys.insert(lines.ys.end(), ys.begin(), ys.end());
    }
    if (g.snapToGuides.get() && g.showsGuides.get()) {
        // A vertical guide stands at an x position, so it belongs with the xs.
        for (const CanvasGuide& guide : effectiveGuides(session))
            (guide.axis == CanvasGuide::Axis::vertical ? lines.xs : lines.ys).push_back(guide.position);
    }
    return lines;
}

double snapGuidePosition(const EditorSession& session, CanvasGuide::Axis axis, std::optional<Uuid> excludedGuide,
                         double position)
{
    const GuideState& g = guideState(session);
    if (!g.snapEnabled.get() || !session.document()) return position;
    const CanvasDocument& doc = *session.document();
    const double scale = onScreenScale(viewportState(session).viewport.get());
    // Turns the screen distance into document pixels, so the pull feels the same at every zoom:
    // scale 2 gives 5 pixels, scale 0.5 gives 20. The lower bound avoids dividing by zero.
    const double threshold = snapDistancePoints / std::max(scale, 0.0001);
    const bool vertical = axis == CanvasGuide::Axis::vertical;
    const double extent = static_cast<double>(vertical ? doc.width : doc.height);

    // Order matters here: on equal distances the candidate added first wins.
    std::vector<double> candidates;
    if (g.snapToGrid.get() && g.showsGrid.get()) candidates = g.layoutGrid->linePositions(extent);
    // effectiveGuides holds the dragged guide at its dragged position, so without the exclusion it
    // would find itself at or near distance zero and stick. With no excluded guide, every guide on
    // the axis counts.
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
        // A line exactly at the threshold still catches; the strict comparison after it is what
        // keeps the earlier candidate on a tie.
        if (distance <= threshold && (!best || distance < bestDistance)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // With no line in reach the position is returned unchanged and unrounded.
    return best.value_or(position);
}

} // namespace lv
