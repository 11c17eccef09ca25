#include "tools/ToolSwitching.h"

#include "paint/PaintState.h"
#include "platform/gfx/PathBounds.h"
#include "selection/SelectionState.h"
#include "text/ShapeState.h"
#include "text/TextState.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

namespace lv {

namespace {

void parkAndRestoreBrushTip(EditorSession& session, NavigationTool from, NavigationTool to)
{
    const int oldSlot = brushTipSlot(from);
    const int newSlot = brushTipSlot(to);
    if (oldSlot == newSlot) return;
    PaintState& paint = paintState(session);
    const auto parked = paint.parkedBrushTips->find(newSlot);
    if (parked == paint.parkedBrushTips->end()) return;
    const ParkedBrushTip restored = parked->second;
    BrushSettings brush = paint.brushSettings.get();
    paint.parkedBrushTips.modify(
        [&](ParkedBrushTips& tips) { tips[oldSlot] = {brush.diameter, brush.hardness, brush.opacity}; });
    brush.diameter = restored.diameter;
    brush.hardness = restored.hardness;
    brush.opacity = restored.opacity;
    setBrushSettings(session, brush);
}

// The crop frame a newly chosen crop tool starts with: the selection's
// bounds within the canvas, or the whole canvas.
gfx::Rect initialCropRect(const CanvasDocument& doc)
{
    const gfx::Rect canvas(0, 0, static_cast<double>(doc.width), static_cast<double>(doc.height));
    if (doc.selection && !doc.selection->path.isEmpty()) {
        const gfx::Rect bounds = gfx::pathOutlineBounds(doc.selection->path);
        if (!bounds.isNull() && !bounds.isEmpty()) {
            const gfx::Rect clipped = bounds.integral().intersection(canvas);
            if (isValidCropRect(clipped)) return clipped;
        }
    }
    return canvas;
}

} // namespace

int brushTipSlot(NavigationTool tool)
{
    if (tool == NavigationTool::cloneStamp) return 1;
    if (tool == NavigationTool::blur) return 2;
    return 0;
}

void selectTool(EditorSession& session, NavigationTool tool)
{
    const bool changes = tool != session.target.tool.get();
    TextState& text = textState(session);
    if (changes && text.textDraft.get() && !text.services.commitTextDraft(session)) return;
    if (session.busy.isProjectBusy.get() || session.edits().anyOpen(Blocks::toolOrLayerChange)) return;
    TransformState& transform = transformState(session);
    if (changes) {
        commitTransformEdit(session);
        transform.cropRect.set(std::nullopt);
        startGradientCommit(session);
        selectionState(session).lassoDraft.set(std::nullopt);
        if (shapeState(session).shapeDraft.get()) shapeState(session).shapeDraft.set(std::nullopt);
    }
    parkAndRestoreBrushTip(session, session.target.tool.get(), tool);
    session.target.tool.set(tool);
    if (isPainting(tool)) paintState(session).services.preparePaintingPipeline();
    if (tool == NavigationTool::crop && !transform.cropRect.get() && session.document()) {
        transform.cropRatioChoice.set("Free");
        transform.cropRect.set(initialCropRect(*session.document()));
    }
}

void toggleMarqueeKind(EditorSession& session)
{
    SelectionState& selection = selectionState(session);
    selection.lassoDraft.set(std::nullopt);
    const LassoKind kind = selection.marqueeKind.get();
    selection.marqueeKind.set(kind == LassoKind::rectangle ? LassoKind::ellipse : LassoKind::rectangle);
}

void toggleLassoKind(EditorSession& session)
{
    SelectionState& selection = selectionState(session);
    selection.lassoDraft.set(std::nullopt);
    const LassoKind kind = selection.lassoKind.get();
    selection.lassoKind.set(kind == LassoKind::freehand ? LassoKind::polygonal : LassoKind::freehand);
}

void cycleShapeKind(EditorSession& session)
{
    ShapeState& shapes = shapeState(session);
    shapes.shapeDraft.set(std::nullopt);
    shapes.shapeKind.set(nextShapeKind(shapes.shapeKind.get()));
}

void selectToolByLetter(EditorSession& session, NavigationTool tool)
{
    const bool cycles = tool == NavigationTool::marquee || tool == NavigationTool::lasso;
    if (cycles && session.target.tool.get() == tool) cycleToolMode(session);
    else selectTool(session, tool);
}

void cycleToolMode(EditorSession& session)
{
    if (session.busy.isProjectBusy.get() || session.edits().anyOpen(Blocks::toolModeChange)) return;
    PaintState& paint = paintState(session);
    switch (session.target.tool.get()) {
    case NavigationTool::marquee: toggleMarqueeKind(session); break;
    case NavigationTool::lasso: toggleLassoKind(session); break;
    case NavigationTool::wand:
        selectionState(session).wandMode.set(nextMode(selectionState(session).wandMode.get()));
        break;
    case NavigationTool::brush: paint.brushMode.set(nextMode(paint.brushMode.get())); break;
    case NavigationTool::spotHealing:
        paint.spotHealingMode.set(nextMode(paint.spotHealingMode.get()));
        break;
    case NavigationTool::cloneStamp:
        paint.cloneSettings.modify([](CloneSettings& s) { s.sampleAllLayers = !s.sampleAllLayers; });
        break;
    case NavigationTool::blur: paint.blurMode.set(nextMode(paint.blurMode.get())); break;
    case NavigationTool::gradient: {
        GradientSettings settings = paint.gradientSettings.get();
        settings.shape = nextShape(settings.shape);
        setGradientSettings(session, settings);
        break;
    }
    case NavigationTool::shape: cycleShapeKind(session); break;
    default: break;
    }
}

} // namespace lv
