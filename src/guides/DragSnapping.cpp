/*
 * Corrects a dragged point, box or resize pointer so that it meets nearby snap lines. Each entry
 * point gathers candidate lines from the session, matches x and y against them separately and
 * returns the corrected value. The matched lines replace the stored snapGuides on each call, so
 * those of an earlier pointer position do not linger. With snapping off, the input comes back
 * unchanged.
 */
#include "guides/DragSnapping.h"

#include "guides/Snapping.h"
#include "transform/CropTool.h"
#include "transform/TransformState.h"

#include <array>
#include <cmath>

namespace lv {

namespace {


void setSnapGuides(EditorSession& session, SnapLines lines) { transformState(session).snapGuides.set(std::move(lines)); }

// Built from the corners, so a rotated layer snaps by its axis-aligned bounds.
gfx::Rect boxOf(const LayerTransform& t)
{
    const auto corners = t.corners();
    gfx::Rect box = gfx::Rect::null();
    for (const gfx::Point& p : corners) box = box.unionWith(gfx::Rect(p.x, p.y, 0, 0));
    return box;
}

} // namespace

gfx::Point snapPoint(EditorSession& session, gfx::Point point, double tolerance)
{
    if (!transformState(session).snappingEnabled.get()) {
        setSnapGuides(session, {});
        return point;
    }
    const SnapLines candidates = snapCandidates(session, {}, false);
    const auto x = CropSnap::nearestLine(candidates.xs, point.x, tolerance);
    const auto y = CropSnap::nearestLine(candidates.ys, point.y, tolerance);
    SnapLines matched;
    if (x) matched.xs.push_back(*x);
    if (y) matched.ys.push_back(*y);
    setSnapGuides(session, std::move(matched));
    // With tolerance 5, a point at (98, 40) near a vertical line at 100 and no horizontal one
    // becomes (100, 40), and only the x line is stored.
    return {x.value_or(point.x), y.value_or(point.y)};
}

LayerTransform snapMovedTransform(EditorSession& session, const LayerTransform& transform, const UuidSet& moved,
                                  double tolerance)
{
    if (!transformState(session).snappingEnabled.get()) {
        setSnapGuides(session, {});
        return transform;
    }
    const gfx::Rect box = boxOf(transform);
    const SnapLines candidates = snapCandidates(session, moved, true);
    const std::array<double, 3> xs{box.minX(), box.midX(), box.maxX()};
    const std::array<double, 3> ys{box.minY(), box.midY(), box.maxY()};
    const SnapResult x = nearestSnap(xs, candidates.xs, tolerance);
    const SnapResult y = nearestSnap(ys, candidates.ys, tolerance);
    SnapLines matched;
    if (x.target) matched.xs.push_back(*x.target);
    if (y.target) matched.ys.push_back(*y.target);
    setSnapGuides(session, std::move(matched));
    // A box already on a line has offset 0, yet that line is still stored as matched.
    if (x.offset == 0 && y.offset == 0) return transform;
    LayerTransform shifted = transform;
    shifted.origin.x += x.offset;
    shifted.origin.y += y.offset;
    return shifted;
}

gfx::Point snapTransformResize(EditorSession& session, const TransformDrag& drag, bool proportional,
                               const UuidSet& moved, gfx::Point pointer, double tolerance, bool shift, bool centred)
{
    // Full turns such as 360 or -720 pass. At other angles the box built below from origin and
    // size would not show where the edges lie.
    if (!transformState(session).snappingEnabled.get() || drag.mode.kind != TransformDrag::Kind::resize ||
        std::fmod(drag.original.rotation, 360.0) != 0) {
        setSnapGuides(session, {});
        return pointer;
    }
    const gfx::Point unit = transformHandleUnitPosition(drag.mode.handle);
    const SnapLines candidates = snapCandidates(session, moved, true);
    // Keeps the gap between the press and the handle: a handle at 100 grabbed at 103 has its
    // target at 107 when the pointer reaches 110.
    const gfx::Point target = drag.original.documentPoint(unit.x, unit.y) + (pointer - drag.start);
    const bool ratio = transformState(session).locksTransformRatio.get();
    // Replays the drag for a trial pointer, so the ratio, shift and centred options all shape the
    // box. Standardizing keeps the minimum below the maximum after a flip.
    const auto box = [&](gfx::Point p) {
        const LayerTransform t = drag.draggedTransform(ratio, shift, centred, p);
        return gfx::Rect(t.origin, t.size).standardized();
    };
    // The edge of the box nearer to the handle's target (the minimum on ties).
    const auto edge = [&](const gfx::Rect& r, bool alongX) {
        const double lo = alongX ? r.minX() : r.minY(), hi = alongX ? r.maxX() : r.maxY();
        const double t = alongX ? target.x : target.y;
        return std::fabs(hi - t) < std::fabs(lo - t) ? hi : lo;
    };

    struct Match {
        bool alongX;
        double line;
        double distance;
    };
    std::vector<Match> matches;
    const gfx::Rect r = box(pointer);
    if (unit.x != 0.5) {
        const double e = edge(r, true);
        if (const auto line = CropSnap::nearestLine(candidates.xs, e, tolerance)) matches.push_back({true, *line, std::fabs(*line - e)});
    }
    if (unit.y != 0.5) {
        const double e = edge(r, false);
        if (const auto line = CropSnap::nearestLine(candidates.ys, e, tolerance)) matches.push_back({false, *line, std::fabs(*line - e)});
    }
    // With linked sides, correcting one axis would disturb the other, so only the nearer line is
    // kept. Distances of 3 for x and 1 for y erase index 0 and keep y; a tie keeps x.
    if (proportional && matches.size() == 2) matches.erase(matches.begin() + (matches[1].distance < matches[0].distance ? 0 : 1));

    gfx::Point p = pointer;
    SnapLines kept;
    for (const Match& m : matches) {
        // Measured again for each match, because an earlier one may have moved p.
        const double e0 = edge(box(p), m.alongX);
        const gfx::Point nudged = m.alongX ? gfx::Point{p.x + 1, p.y} : gfx::Point{p.x, p.y + 1};
        const double e1 = edge(box(nudged), m.alongX);
        // The one-unit nudge gives the edge's rate of change. An edge at 96 that moves to 96.5 has
        // rate 0.5, so reaching a line at 100 moves the pointer by 4 / 0.5 = 8. An edge that
        // hardly responds is left alone, which avoids dividing by nearly zero.
        if (std::fabs(e1 - e0) > 0.01) (m.alongX ? p.x : p.y) += (m.line - e0) / (e1 - e0);
        (m.alongX ? kept.xs : kept.ys).push_back(m.line);
    }
    setSnapGuides(session, std::move(kept));
    return p;
}

} // namespace lv
