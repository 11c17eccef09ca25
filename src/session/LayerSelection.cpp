#include "session/LayerSelection.h"

#include "platform/gfx/PathBounds.h"
#include "session/EditorSession.h"
#include "session/TransformSession.h"

namespace lv {

namespace {

bool strokeRunning(const EditorSession& session)
{
    return session.paint.brushStroke.get() || session.paint.warpStroke.get();
}

void parkAndRestoreBrushTip(EditorSession& session, NavigationTool from, NavigationTool to)
{
    const int oldSlot = brushTipSlot(from);
    const int newSlot = brushTipSlot(to);
    if (oldSlot == newSlot) return;
    const auto parked = session.paint.parkedBrushTips->find(newSlot);
    if (parked == session.paint.parkedBrushTips->end()) return;
    const ParkedBrushTip restored = parked->second;
    BrushSettings brush = session.paint.brushSettings.get();
    session.paint.parkedBrushTips.modify(
        [&](ParkedBrushTips& tips) { tips[oldSlot] = {brush.diameter, brush.hardness, brush.opacity}; });
    brush.diameter = restored.diameter;
    brush.hardness = restored.hardness;
    brush.opacity = restored.opacity;
    session.setBrushSettings(brush);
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
    const bool changes = tool != session.view.tool.get();
    if (changes && session.text.textDraft.get() && !session.services.commitTextDraft(session)) return;
    if (session.busy.isProjectBusy.get() || strokeRunning(session) || session.adjust.levels.get()) return;
    if (changes) {
        commitTransformEdit(session);
        session.transform.cropRect.set(std::nullopt);
        session.startGradientCommit();
        session.selection.lassoDraft.set(std::nullopt);
        if (session.text.shapeDraft.get()) session.text.shapeDraft.set(std::nullopt);
    }
    parkAndRestoreBrushTip(session, session.view.tool.get(), tool);
    session.view.tool.set(tool);
    if (isPainting(tool)) session.services.preparePaintingPipeline();
    if (tool == NavigationTool::crop && !session.transform.cropRect.get() && session.document()) {
        session.transform.cropRatioChoice.set("Free");
        session.transform.cropRect.set(initialCropRect(*session.document()));
    }
}

void activateLayer(EditorSession& session, std::optional<Uuid> id)
{
    session.adjust.effectSelection.set(std::nullopt);
    const bool changes = id != session.activeLayerID();
    if (changes && session.text.textDraft.get() && !session.services.commitTextDraft(session)) return;
    if (strokeRunning(session) || session.adjust.levels.get()) return;
    if (changes) {
        commitTransformEdit(session);
        session.startGradientCommit();
    }
    session.setActiveLayerID(id);
}

void selectLayers(EditorSession& session, const std::unordered_set<Uuid>& ids, std::optional<Uuid> preferredActive)
{
    session.adjust.effectSelection.set(std::nullopt);
    if (ids != session.view.selectedLayerIDs.get() && session.text.textDraft.get() &&
        !session.services.commitTextDraft(session))
        return;
    if (session.paint.brushStroke.get()) return;
    UuidSet valid;
    if (session.document())
        for (const ImageLayer& layer : session.document()->layers)
            if (ids.contains(layer.id)) valid.insert(layer.id);
    if (valid != session.view.selectedLayerIDs.get()) {
        commitTransformEdit(session);
        session.startGradientCommit();
    }
    std::optional<Uuid> active;
    if (preferredActive && valid.contains(*preferredActive)) active = preferredActive;
    else if (!valid.empty()) active = *valid.begin();
    session.setActiveLayerID(active);
    session.view.selectedLayerIDs.set(std::move(valid));
}

void toggleMarqueeKind(EditorSession& session)
{
    session.selection.lassoDraft.set(std::nullopt);
    const LassoKind kind = session.selection.marqueeKind.get();
    session.selection.marqueeKind.set(kind == LassoKind::rectangle ? LassoKind::ellipse : LassoKind::rectangle);
}

void toggleLassoKind(EditorSession& session)
{
    session.selection.lassoDraft.set(std::nullopt);
    const LassoKind kind = session.selection.lassoKind.get();
    session.selection.lassoKind.set(kind == LassoKind::freehand ? LassoKind::polygonal : LassoKind::freehand);
}

void cycleShapeKind(EditorSession& session)
{
    session.text.shapeDraft.set(std::nullopt);
    session.text.shapeKind.set(nextShapeKind(session.text.shapeKind.get()));
}

void cycleToolMode(EditorSession& session)
{
    if (session.busy.isProjectBusy.get() || strokeRunning(session)) return;
    switch (session.view.tool.get()) {
    case NavigationTool::marquee: toggleMarqueeKind(session); break;
    case NavigationTool::lasso: toggleLassoKind(session); break;
    case NavigationTool::wand: session.selection.wandMode.set(nextMode(session.selection.wandMode.get())); break;
    case NavigationTool::brush: session.paint.brushMode.set(nextMode(session.paint.brushMode.get())); break;
    case NavigationTool::spotHealing:
        session.paint.spotHealingMode.set(nextMode(session.paint.spotHealingMode.get()));
        break;
    case NavigationTool::cloneStamp:
        session.paint.cloneSettings.modify([](CloneSettings& s) { s.sampleAllLayers = !s.sampleAllLayers; });
        break;
    case NavigationTool::blur: session.paint.blurMode.set(nextMode(session.paint.blurMode.get())); break;
    case NavigationTool::gradient: {
        GradientSettings settings = session.paint.gradientSettings.get();
        settings.shape = nextShape(settings.shape);
        session.setGradientSettings(settings);
        break;
    }
    case NavigationTool::shape: cycleShapeKind(session); break;
    default: break;
    }
}

} // namespace lv
