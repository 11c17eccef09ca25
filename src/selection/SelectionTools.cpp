/*
 * Turns pointer and key input into changes of the selection. A draft opens in beginLassoDraft,
 * takes its shape in updateMarqueeDraft or appendLassoPoint, and leaves the state in
 * commitLassoDraft, which passes a closed path to the combineSelection service. Moving the outline
 * runs from beginSelectionMove through drags to endSelectionMove; selectionMoveOrigin marks the
 * move as open and is the base for both dragging and snapping. Pixel moves, the wand, object
 * selection and colour samples go straight to the services in the selection state.
 */
#include "selection/SelectionTools.h"

#include "guides/Snapping.h"
#include "layers/DeleteCommands.h"
#include "layers/LayerState.h"
#include "masks/MaskCommands.h"
#include "model/TransformHandles.h"
#include "selection/SelectionState.h"
#include "transform/TransformState.h"

#include <array>
#include <cmath>

namespace lv {

namespace {

bool isMarqueeKind(LassoKind kind) { return kind == LassoKind::rectangle || kind == LassoKind::ellipse; }

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
gfx::Point rounded(gfx::Point p) { return {std::round(p.x), std::round(p.y)}; }

bool isFinite(gfx::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::string_view actionName(LassoKind kind)
{
    switch (kind) {
    case LassoKind::freehand: return "Lasso";
    case LassoKind::polygonal: return "Polygonal Lasso";
    case LassoKind::rectangle: return "Rectangular Marquee";
    case LassoKind::ellipse: return "Elliptical Marquee";
    }
    return "Lasso";
}

// The winding number of the outline about the point, by the crossings of a
// ray to the right; one pass over the elements without allocating, so that
// hovering over an outline of a million points stays quick. Curves count by
// sixteen chords.
int windingNumber(const gfx::Path& path, gfx::Point p)
{
    int winding = 0;
    const auto crossing = [&](gfx::Point a, gfx::Point b) {
        // An edge counts only when exactly one end has y <= p.y, so a vertex level with the point
        // is not counted twice. With p.y = 5, the edge from y 0 to 5 is skipped and the next, from
        // 5 to 10, counts. Horizontal edges drop out too, which keeps the division below from
        // dividing by zero.
        if ((a.y <= p.y) == (b.y <= p.y)) return;
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        // For the square (0,0), (10,0), (10,10), (0,10) and the point (5,5), the right edge
        // crosses at x = 10 with y growing and adds 1; the left edge crosses at x = 0, which is
        // not to the right. The result is 1, so the point is inside.
        if (x > p.x) winding += b.y > a.y ? 1 : -1;
    };
    gfx::Point start, current;
    for (const gfx::PathElement& e : path.elements()) {
        switch (e.kind) {
        case gfx::PathElement::Kind::moveTo:
            // A new subpath first closes the one before it, as filling does. After closeSubpath,
            // current equals start and this adds nothing.
            crossing(current, start);
            start = current = e.points[0];
            break;
        case gfx::PathElement::Kind::lineTo:
            crossing(current, e.points[0]);
            current = e.points[0];
            break;
        case gfx::PathElement::Kind::quadCurveTo:
        case gfx::PathElement::Kind::curveTo: {
            const bool cubic = e.kind == gfx::PathElement::Kind::curveTo;
            // A quadratic has its control point in points[0] and its end in points[1]; a cubic has
            // two control points and its end in points[2]. For a quadratic c2 is only a filler
            // that the formula below does not use.
            const gfx::Point p0 = current, c1 = e.points[0], c2 = cubic ? e.points[1] : e.points[0];
            const gfx::Point end = cubic ? e.points[2] : e.points[1];
            gfx::Point previous = p0;
            // The last step has t = 1 and u = 0, so the final chord lands on the curve's end and
            // the outline has no gap before the next element.
            for (int i = 1; i <= 16; ++i) {
                const double t = i / 16.0, u = 1 - t;
                const gfx::Point q = cubic ? p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + end * (t * t * t)
                                           : p0 * (u * u) + c1 * (2 * u * t) + end * (t * t);
                crossing(previous, q);
                previous = q;
            }
            current = end;
            break;
        }
        case gfx::PathElement::Kind::closeSubpath:
            crossing(current, start);
            current = start;
            break;
        }
    }
    crossing(current, start); // an open last subpath is filled as if closed
    return winding;
}

bool hasNonEmptySelection(const EditorSession& session)
{
    return session.document() && session.document()->selection && !session.document()->selection->isEmpty();
}

} // namespace

SelectionMode newDraftSelectionMode(const EditorSession& session, bool shift, bool option)
{
    const SelectionState& state = selectionState(session);
    // An open draft keeps the mode it began with, so keys pressed between two points of a polygon
    // do not change it.
    if (state.lassoDraft.get()) return state.lassoDraft.get()->mode;
    if (option) return SelectionMode::subtract;
    if (shift) return SelectionMode::add;
    return state.selectionModeChoice.get();
}

void updateHeldSelectionMode(EditorSession& session, bool shift, bool option)
{
    // Stays empty when neither key is held, which clears the forced mode. With both keys held,
    // subtract wins, as in newDraftSelectionMode.
    std::optional<SelectionMode> wanted;
    if (option)
        wanted = SelectionMode::subtract;
    else if (shift)
        wanted = SelectionMode::add;
    selectionState(session).heldSelectionMode.set(wanted);
}

void beginLassoDraft(EditorSession& session, SelectionMode mode, gfx::Point point)
{
    const NavigationTool tool = session.target.tool.get();
    if (tool != NavigationTool::marquee && tool != NavigationTool::lasso) return;
    SelectionState& state = selectionState(session);
    // No draft starts while the outline is being moved, so the two gestures cannot overlap.
    if (!session.canEditDocument() || state.selectionMoveOrigin.get() || !isFinite(point)) return;
    LassoDraft draft;
    draft.mode = mode;
    if (tool == NavigationTool::lasso) {
        draft.points = {point};
        draft.kind = state.lassoKind.get();
    } else {
        const gfx::Point p = rounded(point);
        draft.points = {p};
        draft.kind = state.marqueeKind.get();
        // Only marquee drafts carry an anchor, and updateMarqueeDraft refuses a draft without one.
        draft.anchor = p;
    }
    state.lassoDraft.set(std::move(draft));
}

void updateMarqueeDraft(EditorSession& session, bool square, bool centred, gfx::Point point)
{
    SelectionState& state = selectionState(session);
    const auto& draft = state.lassoDraft.get();
    if (!draft || !isMarqueeKind(draft->kind) || !draft->anchor || !isFinite(point)) return;
    const gfx::Point anchor = *draft->anchor;
    gfx::Point d = rounded(point) - anchor;
    if (square) {
        // The larger extent is used for both sides and copysign keeps the direction of the drag.
        // From anchor (10,10) to (14,3), d is (4,-7) and becomes (7,-7), so the rectangle spans x
        // 10 to 17 and y 3 to 10.
        const double side = std::max(std::fabs(d.x), std::fabs(d.y));
        d = {std::copysign(side, d.x), std::copysign(side, d.y)};
    }
    gfx::Rect r;
    // Here d is half the size: (4,-7) gives a rectangle 8 wide and 14 high around the anchor.
    if (centred)
        r = gfx::Rect(anchor.x - std::fabs(d.x), anchor.y - std::fabs(d.y), 2 * std::fabs(d.x), 2 * std::fabs(d.y));
    else
        r = gfx::Rect(std::min(anchor.x, anchor.x + d.x), std::min(anchor.y, anchor.y + d.y), std::fabs(d.x),
                      std::fabs(d.y));
    state.lassoDraft.modify([&](std::optional<LassoDraft>& draftToChange) {
        // Replaces the points with four corners on each update. commitLassoDraft relies on that
        // count to recognise an ellipse that has been dragged out.
        draftToChange->points = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
    });
}

void appendLassoPoint(EditorSession& session, gfx::Point point)
{
    SelectionState& state = selectionState(session);
    const auto& draft = state.lassoDraft.get();
    if (!draft || !isFinite(point)) return;
    if (!draft->points.empty()) {
        const gfx::Point last = draft->points.back();
        // The distance is taken from the last kept point, so slow movement adds up: after three
        // steps of 0.1 in one direction the pointer is 0.3 away and the point is added.
        if (std::hypot(point.x - last.x, point.y - last.y) < 0.25) return;
    }
    state.lassoDraft.modify([&](std::optional<LassoDraft>& d) { d->points.push_back(point); });
}

void removeLastLassoPoint(EditorSession& session)
{
    SelectionState& state = selectionState(session);
    const auto& draft = state.lassoDraft.get();
    if (!draft) return;
    if (draft->points.size() <= 1) {
        state.lassoDraft.set(std::nullopt);
        return;
    }
    state.lassoDraft.modify([](std::optional<LassoDraft>& d) { d->points.pop_back(); });
}

void clearLassoDraft(EditorSession& session) { selectionState(session).lassoDraft.set(std::nullopt); }

void commitLassoDraft(EditorSession& session)
{
    SelectionState& state = selectionState(session);
    if (!state.lassoDraft.get()) return;
    // Copied before the state is cleared, since the draft is still needed below. The service then
    // runs with no draft open.
    const LassoDraft draft = *state.lassoDraft.get();
    state.lassoDraft.set(std::nullopt);

    gfx::Path path;
    // An ellipse that was pressed but not dragged has one point, takes the other branch and ends
    // as a click because its box has no size.
    if (draft.kind == LassoKind::ellipse && draft.points.size() == 4) {
        gfx::Rect box = gfx::Rect::null();
        for (const gfx::Point& p : draft.points) box = box.unionWith(gfx::Rect(p.x, p.y, 0, 0));
        path.addEllipse(box);
    } else if (!draft.points.empty()) {
        path.addLines(draft.points);
        path.closeSubpath();
    }
    const gfx::Rect box = path.boundingBox();
    // Two points or fewer enclose no area, and neither do points on one horizontal or vertical
    // line, whose box has zero height or width. Writing the size tests as !(x > 0) makes a NaN
    // size count as a click too.
    const bool click = (draft.kind != LassoKind::ellipse && draft.points.size() <= 2) || box.isNull() ||
                       !(box.width() > 0) || !(box.height() > 0);
    if (!click) {
        state.services.combineSelection(session, path, draft.mode, actionName(draft.kind));
        return;
    }
    // In the other modes a click leaves the selection as it is.
    if (draft.mode == SelectionMode::replace) deselect(session);
}

std::optional<DocumentSelection> documentSelection(const EditorSession& session)
{
    if (!session.document()) return std::nullopt;
    return session.document()->selection;
}

const gfx::Path* liveSelectionPath(const EditorSession& session)
{
    // The moved outline is kept alive by the engine that owns it until it changes.
    if (const auto moved = selectionState(session).services.movedSelectionPath(session)) return moved.get();
    if (!session.document() || !session.document()->selection) return nullptr;
    return &session.document()->selection->path;
}

bool isPointInSelection(const EditorSession& session, gfx::Point point)
{
    if (!hasNonEmptySelection(session) || !session.canEditDocument() || selectionState(session).lassoDraft.get() ||
        !isFinite(point))
        return false;
    // Any non-zero winding is inside, so areas overlapped in the same direction count, while an
    // inner outline running the opposite way cancels to 0 and acts as a hole. The document's own
    // path is tested, not the moved outline from liveSelectionPath.
    return windingNumber(session.document()->selection->path, point) != 0;
}

void deselect(EditorSession& session)
{
    // Returning before recordChange keeps a deselect with nothing selected from recording a step.
    if (!session.document() || !session.document()->selection || !session.canEditDocument()) return;
    session.recordChange("Deselect", [&] { session.updateDocument([](CanvasDocument& doc) { doc.selection.reset(); }); });
}

void nudgeSelection(EditorSession& session, gfx::Point offset)
{
    if (!hasNonEmptySelection(session) || !session.canEditDocument()) return;
    const gfx::Point d = rounded(offset);
    // Tested after rounding, so an offset of (0.4, 0.3) becomes (0, 0) and records no change.
    if (!isFinite(d) || (d.x == 0 && d.y == 0)) return;
    session.recordChange("Move Selection", [&] {
        session.updateDocument([&](CanvasDocument& doc) {
            doc.selection->path = doc.selection->path.transformed(gfx::AffineTransform::translation(d.x, d.y));
        });
    });
}

void performDelete(EditorSession& session)
{
    // A selected effect skips the pixel branch even when there is a selection;
    // deleteSelectedLayersOrMask then tests for the effect again and removes it.
    if (!layerState(session).effectSelection.get() && session.document() && session.document()->selection) {
        selectionState(session).services.clearSelectedPixels(session);
        return;
    }
    deleteSelectedLayersOrMask(session);
}

void deleteSelectedLayersOrMask(EditorSession& session)
{
    if (layerState(session).effectSelection.get()) {
        selectionState(session).services.removeSelectedEffect(session);
        return;
    }
    const ImageLayer* active = session.activeLayer();
    // With two or more layers selected the mask is left alone and the layers themselves are
    // deleted.
    if (session.target.isMaskSelected.get() && active && active->mask && session.target.selectedLayerIDs->size() < 2) {
        deleteLayerMask(session);
        return;
    }
    deleteSelectedLayers(session);
}

bool beginSelectionMove(EditorSession& session)
{
    SelectionState& state = selectionState(session);
    // A move that is already open is refused, so beginChange is not called twice and the stored
    // origin is not overwritten by a moved outline.
    if (state.selectionMoveOrigin.get() || !hasNonEmptySelection(session) || !session.canEditDocument()) return false;
    session.beginChange("Move Selection");
    state.selectionMoveOrigin.set(session.document()->selection);
    return true;
}

void dragSelectionMove(EditorSession& session, gfx::Point offset)
{
    const auto& origin = selectionState(session).selectionMoveOrigin.get();
    if (!origin || !isFinite(offset)) return;
    const gfx::Point d = rounded(offset);
    // Each drag starts from the stored origin, so the offset is the total since the press and not
    // a step: offsets of 3 and then 5 leave the outline 5 away, not 8. It also means that rounding
    // errors do not build up. The change opened by beginSelectionMove is still open, so nothing is
    // recorded here.
    DocumentSelection moved = *origin;
    moved.path = origin->path.transformed(gfx::AffineTransform::translation(d.x, d.y));
    session.updateDocument([&](CanvasDocument& doc) { doc.selection = std::move(moved); });
}

void endSelectionMove(EditorSession& session)
{
    SelectionState& state = selectionState(session);
    // Without an open move this does nothing, which keeps endChange paired with the beginChange in
    // beginSelectionMove.
    if (!state.selectionMoveOrigin.get()) return;
    state.selectionMoveOrigin.set(std::nullopt);
    session.endChange();
}

gfx::Point snapSelectionMove(EditorSession& session, gfx::Point offset, bool snapX, bool snapY, double tolerance)
{
    const auto& origin = selectionState(session).selectionMoveOrigin.get();
    TransformState& transform = transformState(session);
    if (!transform.snappingEnabled.get() || !origin) {
        // Clears guides left from an earlier call, so that they do not stay on screen once
        // snapping is off or no move is open. The offset goes back unrounded in this case.
        transform.snapGuides.set({});
        return offset;
    }
    // Snapping starts from the rounded offset because that is where dragSelectionMove would place
    // the outline.
    const gfx::Point d = rounded(offset);
    const gfx::Rect box = origin->path.boundingBox().offsetBy(d.x, d.y);
    SnapLines candidates = snapCandidates(session, {}, false);
    // Emptying the candidates of a barred axis leaves nothing to match there, so that axis also
    // gets no guide.
    if (!snapX) candidates.xs.clear();
    if (!snapY) candidates.ys.clear();
    const std::array<double, 3> xs{box.minX(), box.midX(), box.maxX()};
    const std::array<double, 3> ys{box.minY(), box.midY(), box.maxY()};
    const SnapResult x = nearestSnap(xs, candidates.xs, tolerance);
    const SnapResult y = nearestSnap(ys, candidates.ys, tolerance);
    SnapLines matched;
    if (x.target) matched.xs.push_back(*x.target);
    if (y.target) matched.ys.push_back(*y.target);
    transform.snapGuides.set(std::move(matched));
    // The correction is added to the rounded offset. A box from x 10 to 30 with offset 4.6 is
    // tried at 15 to 35; if a line at 37 is matched by the right edge, the correction is 2 and the
    // result 7.
    return {d.x + x.offset, d.y + y.offset};
}

CommandOutcome beginPixelMove(EditorSession& session, bool duplicate)
{
    // The service is looked up on each call, so an engine installed after the state was made is
    // used from then on. The functions below work the same way.
    return selectionState(session).services.beginPixelMove(session, duplicate);
}

void dragPixelMove(EditorSession& session, gfx::Point offset) { selectionState(session).services.dragPixelMove(session, offset); }

void commitPixelMove(EditorSession& session, std::function<void()> done)
{
    // Moves the callback along; whether and when it runs is up to the installed service.
    selectionState(session).services.commitPixelMove(session, std::move(done));
}

void cancelPixelMove(EditorSession& session) { selectionState(session).services.cancelPixelMove(session); }

void selectWithMagicWand(EditorSession& session, SelectionMode mode, gfx::Point point, std::function<void()> done)
{
    selectionState(session).services.selectWithMagicWand(session, mode, point, std::move(done));
}

void selectObject(EditorSession& session, SelectionMode mode, gfx::Point point, std::function<void()> done)
{
    selectionState(session).services.selectObject(session, mode, point, std::move(done));
}

void sampleColorRange(EditorSession& session, bool add, bool subtract, gfx::Point point)
{
    selectionState(session).services.sampleColorRange(session, add, subtract, point);
}

} // namespace lv
