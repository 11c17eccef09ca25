// The gestures of the selection tools (drafts, moving the outline or the
// selected pixels, the wand), of the crop tool and of the move tool (guides
// and the transform box).

#include "canvas/CanvasController.h"

#include "guides/DragSnapping.h"
#include "guides/GuideCommands.h"
#include "guides/GuideState.h"
#include "guides/Snapping.h"
#include "layers/FolderCommands.h"
#include "layers/LayerSelection.h"
#include "model/LayerOrder.h"
#include "selection/SelectionState.h"
#include "selection/SelectionTools.h"
#include "session/CommandOutcome.h"
#include "session/EditorSession.h"
#include "text/TextDrafts.h"
#include "text/TextState.h"
#include "transform/Distort.h"
#include "transform/DuplicateDrag.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"
#include "viewport/ViewportState.h"

#include <cmath>

namespace lv {

namespace {

gfx::Point dominantAxis(gfx::Point delta)
{
    return std::fabs(delta.x) >= std::fabs(delta.y) ? gfx::Point{delta.x, 0} : gfx::Point{0, delta.y};
}

// The same selection: both absent, or the same outline, edge and feather.
bool sameSelection(const std::optional<DocumentSelection>& a, const std::optional<DocumentSelection>& b)
{
    if (!a || !b) return !a && !b;
    return *a == *b;
}

} // namespace

// ---- Selection tools ----

void CanvasController::selectionToolMouseDown(const CanvasPointer& e, gfx::Point p)
{
    if (!session_.document()) return;
    const gfx::Point d = documentPointOrZero(p);
    marqueeConstrainArmed_ = !e.modifiers.shift;
    marqueeDragPixel_.reset();
    SelectionState& selection = selectionState(session_);

    if (const auto& draft = selection.lassoDraft.get(); draft && draft->kind == LassoKind::polygonal) {
        const auto first = draft->points.empty() ? std::nullopt : std::optional<gfx::Point>(draft->points.front());
        const CanvasDocument& doc = *session_.document();
        const auto firstInView = first ? std::optional<gfx::Point>(viewportState(session_).viewport->viewPoint(
                                             *first, static_cast<double>(doc.width), static_cast<double>(doc.height)))
                                       : std::nullopt;
        if (e.clickCount > 1)
            commitLassoDraft(session_);
        else if (draft->points.size() >= 3 && firstInView && std::hypot(p.x - firstInView->x, p.y - firstInView->y) <= 8)
            commitLassoDraft(session_);
        else
            appendLassoPoint(session_, d);
        syncDisplayedState();
        return;
    }
    if (e.modifiers.command && isPointInSelection(session_, d)) {
        const CommandOutcome lifted = beginPixelMove(session_, e.modifiers.option);
        if (!lifted.isDone()) {
            answer(session_, lifted, [this] { host_.beep(); });
            return;
        }
        pixelDragStart_ = d;
        host_.setCursor(e.modifiers.option ? CursorKind::duplicate : CursorKind::movePixels);
        return;
    }
    const SelectionMode mode = e.modifiers.option  ? SelectionMode::subtract
                               : e.modifiers.shift ? SelectionMode::add
                                                   : selection.selectionModeChoice.get();
    if (mode == SelectionMode::replace && isPointInSelection(session_, d) && beginSelectionMove(session_)) {
        selectionDragStart_ = d;
        host_.setCursor(CursorKind::moveSelection);
        return;
    }
    const NavigationTool tool = session_.target.tool.get();
    if (tool == NavigationTool::wand) {
        runWand(mode, d);
        return;
    }
    const gfx::Point q = tool == NavigationTool::marquee ? snappedDocumentPoint(e.modifiers, d) : d;
    beginLassoDraft(session_, mode, q);
    syncDisplayedState();
}

void CanvasController::runWand(SelectionMode mode, gfx::Point d)
{
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive] {
        if (alive.expired()) return;
        syncDisplayedState();
        refreshSelectionCursor(host_.currentModifiers());
    };
    if (selectionState(session_).wandMode.get() == WandMode::object)
        selectObject(session_, mode, d, done);
    else
        selectWithMagicWand(session_, mode, d, done);
}

bool CanvasController::selectionDragSteps(const CanvasPointer& e, gfx::Point p, gfx::Point d)
{
    SelectionState& selection = selectionState(session_);
    if (pixelDragStart_) {
        gfx::Point delta = d - *pixelDragStart_;
        if (e.modifiers.shift) delta = dominantAxis(delta);
        dragPixelMove(session_, delta);
        const auto& move = selection.pixelMove.get();
        host_.setCursor(move && move->duplicate ? CursorKind::duplicate : CursorKind::movePixels);
        syncDisplayedState();
        return true;
    }
    if (selectionDragStart_) {
        selectionMoveDragged(e.modifiers, p);
        updateMarqueeAutoscroll(p);
        host_.setCursor(CursorKind::moveSelection);
        syncDisplayedState();
        return true;
    }
    const NavigationTool tool = session_.target.tool.get();
    const auto& draft = selection.lassoDraft.get();
    if (!isSelection(tool) || lastDragPoint_ || !draft) return false;
    switch (draft->kind) {
    case LassoKind::rectangle:
    case LassoKind::ellipse:
        if (!e.modifiers.shift) marqueeConstrainArmed_ = true;
        marqueeDragged(e.modifiers, d);
        updateMarqueeAutoscroll(p);
        break;
    case LassoKind::freehand:
        appendLassoPoint(session_, d);
        break;
    case LassoKind::polygonal:
        selection.lassoDraft.modify([&](std::optional<LassoDraft>& changed) { changed->cursor = d; });
        break;
    }
    syncDisplayedState();
    return true;
}

void CanvasController::marqueeDragged(const CanvasModifiers& modifiers, gfx::Point d)
{
    if (!modifiers.shift) marqueeConstrainArmed_ = true;
    marqueeDragPixel_ = d;
    updateMarqueeDraft(session_, modifiers.shift && marqueeConstrainArmed_, false, snappedDocumentPoint(modifiers, d));
}

gfx::Point CanvasController::snappedDocumentPoint(const CanvasModifiers& modifiers, gfx::Point d)
{
    if (modifiers.control) {
        transformState(session_).snapGuides.set({});
        return d;
    }
    return snapPoint(session_, d, snapTolerance(10));
}

void CanvasController::selectionMoveDragged(const CanvasModifiers& modifiers, gfx::Point p)
{
    if (!selectionDragStart_ || !session_.document()) return;
    gfx::Point delta = documentPointOrZero(p) - *selectionDragStart_;
    bool snapX = true, snapY = true;
    if (modifiers.shift) {
        delta = dominantAxis(delta);
        snapX = delta.y == 0;
        snapY = !snapX;
    }
    if (modifiers.control)
        transformState(session_).snapGuides.set({});
    else
        delta = snapSelectionMove(session_, delta, snapX, snapY, snapTolerance(10));
    dragSelectionMove(session_, delta);
}

void CanvasController::selectionReleaseSteps()
{
    SelectionState& selection = selectionState(session_);
    std::weak_ptr<bool> alive = alive_;
    const auto afterTask = [this, alive] {
        if (alive.expired()) return;
        syncDisplayedState();
        refreshSelectionCursor(host_.currentModifiers());
    };
    if (pixelDragStart_) {
        pixelDragStart_.reset();
        commitPixelMove(session_, afterTask);
    }
    if (selectionDragStart_) {
        const gfx::Point pressed = *selectionDragStart_;
        selectionDragStart_.reset();
        const bool click = sameSelection(selection.selectionMoveOrigin.get(), documentSelection(session_));
        endSelectionMove(session_);
        if (click) {
            if (session_.target.tool.get() == NavigationTool::wand)
                runWand(SelectionMode::replace, pressed);
            else if (session_.document() && session_.document()->selection)
                deselect(session_);
        }
        syncDisplayedState();
        refreshSelectionCursor(host_.currentModifiers());
    }
    if (const auto& draft = selection.lassoDraft.get();
        draft && isSelection(session_.target.tool.get()) && draft->kind != LassoKind::polygonal) {
        commitLassoDraft(session_);
        syncDisplayedState();
        refreshSelectionCursor(host_.currentModifiers());
    }
    marqueeDragPixel_.reset();
}

void CanvasController::refreshSelectionCursor(const CanvasModifiers& modifiers)
{
    if (session_.document()) host_.invalidateCursorRects();
    if (!isSelection(session_.target.tool.get()) || spaceHeld_ || isPickingColor() || !host_.isInWindow()) return;
    const auto pointer = host_.pointerPosition();
    if (!pointer || !host_.bounds().contains(*pointer)) return;
    host_.setCursor(selectionCursorForModifiers(modifiers, *pointer, true));
}

// ---- Crop ----

void CanvasController::cropToolMouseDown(gfx::Point p)
{
    if (!session_.document()) return;
    const gfx::Point d = documentPointOrZero(p);
    const CanvasDocument& doc = *session_.document();
    const auto effective = effectiveCropRect(session_);
    const gfx::Rect original = effective.value_or(gfx::Rect(d, {}));
    const gfx::Rect canvas(0, 0, static_cast<double>(doc.width), static_cast<double>(doc.height));

    CropDrag::Mode mode{CropDrag::Kind::create, 0};
    bool onHandle = false;
    for (const auto& [handle, area] : cropHandleHitAreas(session_)) {
        if (area.contains(p)) {
            mode = {CropDrag::Kind::resize, handle};
            onHandle = true;
            break;
        }
    }
    TransformState& transform = transformState(session_);
    if (!onHandle) {
        const auto& pending = transform.cropRect.get();
        if (pending && pending->contains(d) && !(original == canvas))
            mode = {CropDrag::Kind::move, 0};
        else
            transform.cropRect.set(std::nullopt);
    }
    cropDrag_ = CropDrag{d, original, mode};
    const SnapLines lines = snapCandidates(session_, {}, false);
    cropSnap_ = CropSnap{lines.xs, lines.ys, snapTolerance(8)};
    lockCursor(cursorAt(p));
}

void CanvasController::cropDragged(const CropDrag& drag, const CanvasModifiers& modifiers, gfx::Point p)
{
    if (!session_.document()) return;
    const gfx::Point d = documentPointOrZero(p);
    const auto ratio = cropAspectRatio(session_);
    gfx::Rect rect = drag.resolvedRect(ratio, modifiers.option, d);
    TransformState& transform = transformState(session_);
    const double t = cropSnap_ ? cropSnap_->tolerance : 0;

    if (cropSnap_ && transform.snappingEnabled.get() && !modifiers.control && t > 0) {
        double minX = rect.minX(), maxX = rect.maxX(), minY = rect.minY(), maxY = rect.maxY();
        if (drag.mode.kind == CropDrag::Kind::move) {
            const double dx = CropSnap::smallestCorrection(std::array{minX, maxX}, cropSnap_->xs, t);
            const double dy = CropSnap::smallestCorrection(std::array{minY, maxY}, cropSnap_->ys, t);
            minX += dx, maxX += dx, minY += dy, maxY += dy;
        } else if (!ratio) {
            bool snapsX = true, snapsY = true;
            if (drag.mode.kind == CropDrag::Kind::resize) {
                const gfx::Point unit = transformHandleUnitPosition(drag.mode.handle);
                snapsX = unit.x != 0.5;
                snapsY = unit.y != 0.5;
            }
            // The edge nearer the pointer moves to the nearest line, keeping a positive size.
            const auto snapAxis = [&](double& lo, double& hi, double pointer, const std::vector<double>& lines) {
                const bool lowEdge = std::fabs(pointer - hi) >= std::fabs(pointer - lo);
                const auto line = CropSnap::nearestLine(lines, lowEdge ? lo : hi, t);
                if (!line) return;
                if (lowEdge && *line < hi) lo = *line;
                if (!lowEdge && *line > lo) hi = *line;
            };
            if (snapsX) snapAxis(minX, maxX, d.x, cropSnap_->xs);
            if (snapsY) snapAxis(minY, maxY, d.y, cropSnap_->ys);
            if (modifiers.option) {
                // Alt keeps the frame centred on the press (new frame) or the
                // original's centre, also after an edge snapped.
                const gfx::Point c = drag.mode.kind == CropDrag::Kind::create
                                         ? drag.start
                                         : gfx::Point{drag.original.midX(), drag.original.midY()};
                const auto mirror = [](double& lo, double& hi, double centre, double pointer) {
                    const double half = centre <= pointer ? hi - centre : centre - lo;
                    if (half >= 0.5) {
                        lo = centre - half;
                        hi = centre + half;
                    }
                };
                if (snapsX) mirror(minX, maxX, c.x, d.x);
                if (snapsY) mirror(minY, maxY, c.y, d.y);
            }
        }
        rect = gfx::Rect(minX, minY, maxX - minX, maxY - minY);
    }
    if (isValidCropRect(rect)) transform.cropRect.set(rect);
}

// ---- Guides on the canvas ----

bool CanvasController::beginGuideDragAtPoint(gfx::Point p)
{
    if (!canEditGuides(session_)) return false;
    const auto guide = guideAtPoint(session_, p.x, p.y, 5);
    if (!guide) return false;
    guideState(session_).guideDrag.set(GuideDrag{guide->id, guide->axis, guide->position, false, guide->position});
    if (const auto& refresh = session_.notices.refreshCanvasPreview.get()) refresh();
    guideDragging_ = true;
    lockCursor(guide->axis == CanvasGuide::Axis::vertical ? CursorKind::resizeLeftRight : CursorKind::resizeUpDown);
    return true;
}

// ---- The transform box ----

void CanvasController::transformMouseDown(const CanvasModifiers& modifiers, gfx::Point p)
{
    TransformState& transform = transformState(session_);
    if (!session_.canEditDocument() && !transform.transformEdit.get()) return;
    if (!session_.document()) return;
    const gfx::Point d = documentPointOrZero(p);

    std::optional<TransformDrag::Mode> mode;
    const auto geometry = transformGeometry(session_);
    if (geometry) mode = hitTestTransform(*geometry, p);
    if (mode) {
        duplicatesTransformOnDrag_ = false;
    } else {
        const auto target = moveTarget(modifiers, d);
        if (!target) return;
        if (target->picked) {
            if (modifiers.shift && modifiers.command)
                toggleLayerInSelection(session_, target->id);
            else
                activateLayer(session_, target->id);
        }
        duplicatesTransformOnDrag_ = modifiers.option;
        mode = TransformDrag::Mode{TransformDrag::Kind::move, 0};
    }
    if (const auto& edit = transform.transformEdit.get(); edit && edit->fromFields) commitTransformEdit(session_);
    if (!transform.transformEdit.get()) beginTransformEdit(session_, false);
    if (mode->kind == TransformDrag::Kind::resize) {
        const auto& edit = transform.transformEdit.get();
        if (modifiers.command || (edit && edit->corners)) {
            beginDistort(session_);
            if (transform.transformEdit.get() && transform.transformEdit.get()->corners) mode->kind = TransformDrag::Kind::distort;
        }
    }
    const auto& edit = transform.transformEdit.get();
    if (!edit) return;
    setTransformDrag(TransformDrag{edit->draft, d, *mode, edit->corners});

    CanvasCursor cursor = CursorKind::arrow;
    switch (mode->kind) {
    case TransformDrag::Kind::distort: cursor = CursorKind::whiteArrow; break;
    case TransformDrag::Kind::rotate: cursor = CursorKind::rotate; break;
    case TransformDrag::Kind::move: cursor = duplicatesTransformOnDrag_ ? CursorKind::duplicate : CursorKind::move; break;
    case TransformDrag::Kind::resize: {
        const auto now = transformGeometry(session_);
        cursor = now ? resizeCursor(mode->handle, *now) : CursorKind::arrow;
        break;
    }
    }
    lockCursor(cursor);
}

bool CanvasController::transformDragStep(const CanvasPointer& e, gfx::Point d)
{
    if (!transformDrag_ || !session_.document()) return false;
    setDragCursor();
    TransformState& transform = transformState(session_);
    if (duplicatesTransformOnDrag_) {
        duplicatesTransformOnDrag_ = false;
        beginDuplicateDrag(session_);
    }
    if (const auto corners = transformDrag_->draggedCorners(e.modifiers.shift, d)) {
        setDistortCorners(session_, *corners);
        host_.redrawAll();
    } else {
        UuidSet moved;
        if (const auto& edit = transform.transformEdit.get()) {
            if (edit->group)
                for (const auto& [id, original] : edit->group->originals) moved.insert(id);
            else
                moved.insert(edit->layerID);
        }
        const double t = snapTolerance(10);
        const bool ratio = transform.locksTransformRatio.get();
        gfx::Point q = d;
        if (transformDrag_->mode.kind == TransformDrag::Kind::resize && !e.modifiers.control)
            q = snapTransformResize(session_, *transformDrag_, e.modifiers.shift != ratio, moved, d, t, e.modifiers.shift,
                                    e.modifiers.option);
        LayerTransform n = transformDrag_->draggedTransform(ratio, e.modifiers.shift, e.modifiers.option, q);
        n.origin = {std::round(n.origin.x), std::round(n.origin.y)};
        n.size = {std::max(1.0, std::round(n.size.width)), std::max(1.0, std::round(n.size.height))};
        n.rotation = std::round(n.rotation);
        if (transformDrag_->mode.kind == TransformDrag::Kind::move && !e.modifiers.control)
            n = snapMovedTransform(session_, n, moved, t);
        if (n.isValid() && transform.transformEdit.get())
            transform.transformEdit.modify([&](std::optional<TransformEdit>& edit) { edit->draft = n; });
    }
    syncDisplayedState();
    setDragCursor();
    return true;
}

bool CanvasController::editTextLayerAtPoint(gfx::Point p)
{
    if (!session_.document() || !session_.canEditDocument()) return false;
    const auto hit = textLayerAt(*session_.document(), documentPointOrZero(p));
    if (!hit) return false;
    commitTransformEdit(session_);
    activateLayer(session_, *hit);
    editActiveTextLayer(session_);
    syncInlineTextEditor();
    return true;
}

} // namespace lv
