/*
 * Creates, moves, deletes and clears canvas guides, keeping a drag apart from the document until
 * it ends. A begin function stores a GuideDrag in the guide state, updateGuideDrag replaces its
 * position, and endGuideDrag turns it into at most one recorded change. Meanwhile effectiveGuides
 * lays the drag over the document's list, and hit testing reads that combined list. The canvas is
 * refreshed after each step that takes effect.
 */
#include "guides/GuideCommands.h"

#include "guides/GuideState.h"
#include "guides/Snapping.h"
#include "viewport/ViewportState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lv {

namespace {

// A press picks up a guide within 5 view points.
constexpr double pickDistancePoints = 5;

// Does nothing when no refresh callback is set.
void refreshCanvas(EditorSession& session)
{
    if (const auto& refresh = session.notices.refreshCanvasPreview.get()) refresh();
}

} // namespace

std::vector<CanvasGuide> effectiveGuides(const EditorSession& session)
{
    std::vector<CanvasGuide> guides;
    if (session.document()) guides = session.document()->guides;
    // Works on a copy, so the document keeps the old position during the drag. A moved guide that
    // is no longer in the document is not added back.
    if (const auto& drag = guideState(session).guideDrag.get()) {
        const CanvasGuide dragged{drag->id, drag->axis, drag->position};
        const auto existing = std::find_if(guides.begin(), guides.end(), [&](const CanvasGuide& g) { return g.id == drag->id; });
        if (existing != guides.end()) *existing = dragged;
        else if (drag->isNew) guides.push_back(dragged);
    }
    return guides;
}

// Tested when a drag begins; updating and ending it depend only on a stored drag.
bool canEditGuides(const EditorSession& session)
{
    return session.document() && !guideState(session).locksGuides.get() && !session.busy.isProjectBusy.get() &&
           !session.edits().anyOpen(Blocks::guides);
}

std::optional<CanvasGuide> guideAtPoint(const EditorSession& session, double x, double y, double tolerance)
{
    const GuideState& g = guideState(session);
    if (!g.showsGuides.get() || g.locksGuides.get() || !session.document()) return std::nullopt;
    const CanvasViewport& viewport = viewportState(session).viewport.get();
    const CanvasDocument& doc = *session.document();
    const double s = onScreenScale(viewport);
    std::optional<CanvasGuide> best;
    double bestDistance = 0;
    for (const CanvasGuide& guide : effectiveGuides(session)) {
        const bool vertical = guide.axis == CanvasGuide::Axis::vertical;
        const double viewExtent = vertical ? viewport.viewSize.width : viewport.viewSize.height;
        const double docExtent = static_cast<double>(vertical ? doc.width : doc.height);
        const double pan = vertical ? viewport.pan.width : viewport.pan.height;
        // The document is centred in the view and then panned. With a view 800 wide, a document
        // 1000 wide, scale 0.5 and pan 10, the offset is 400 - 250 + 10 = 160, so a guide at 200
        // appears at 260.
        const double coordinate = s * guide.position + (viewExtent * 0.5 - docExtent * s * 0.5 + pan);
        const double distance = std::fabs(coordinate - (vertical ? x : y));
        // A guide exactly at the tolerance still counts, and on equal distances the earlier one in
        // the list wins.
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
    setShowsGuides(session, true);
    const Uuid id = Uuid::random();
    const double snapped = snapGuidePosition(session, axis, std::nullopt, position);
    // The guide lives only in the drag for now. With isNew set, effectiveGuides appends it, and
    // there is no original position to compare with.
    guideState(session).guideDrag.set(GuideDrag{id, axis, snapped, true, std::nullopt});
    refreshCanvas(session);
}

bool beginGuideMove(EditorSession& session, double x, double y)
{
    if (!canEditGuides(session)) return false;
    const auto guide = guideAtPoint(session, x, y, pickDistancePoints);
    if (!guide) return false;
    // The starting position is kept as the original, so endGuideDrag can tell whether the guide
    // moved.
    guideState(session).guideDrag.set(GuideDrag{guide->id, guide->axis, guide->position, false, guide->position});
    refreshCanvas(session);
    return true;
}

void updateGuideDrag(EditorSession& session, double position)
{
    auto drag = guideState(session).guideDrag.get();
    if (!drag) return;
    drag->position = snapGuidePosition(session, drag->axis, drag->id, position);
    guideState(session).guideDrag.set(drag);
    refreshCanvas(session);
}

void endGuideDrag(EditorSession& session, bool deleteGuide)
{
    const auto drag = guideState(session).guideDrag.get();
    if (!drag) return;
    // Cleared before the document changes, so effectiveGuides no longer lays the drag over the
    // updated list. The local copy supplies the values below.
    guideState(session).guideDrag.set(std::nullopt);
    const auto sameID = [&](const CanvasGuide& g) { return g.id == drag->id; };
    if (!deleteGuide) {
        if (drag->isNew) {
            session.recordChange("New Guide", [&] {
                session.updateDocument([&](CanvasDocument& doc) { doc.guides.push_back({drag->id, drag->axis, drag->position}); });
            });
        } else if (drag->original != drag->position) {
            // Reached only when the position differs: a guide picked up at 120 and dropped at 120
            // records no change.
            session.recordChange("Move Guide", [&] {
                session.updateDocument([&](CanvasDocument& doc) {
                    const auto guide = std::find_if(doc.guides.begin(), doc.guides.end(), sameID);
                    // The guide may have left the document during the drag; then no position is
                    // written.
                    if (guide != doc.guides.end()) guide->position = drag->position;
                });
            });
        }
    } else if (!drag->isNew) {
        // Only a guide already in the document needs a recorded deletion. Discarding a new one
        // just drops the drag.
        session.recordChange("Delete Guide", [&] {
            session.updateDocument([&](CanvasDocument& doc) { std::erase_if(doc.guides, sameID); });
        });
    }
    refreshCanvas(session);
}

void clearGuides(EditorSession& session)
{
    // Returning early on an empty list avoids recording a change that alters nothing.
    if (!session.document() || session.document()->guides.empty()) return;
    session.recordChange("Clear Guides", [&] {
        session.updateDocument([](CanvasDocument& doc) { doc.guides.clear(); });
    });
    refreshCanvas(session);
}

} // namespace lv
