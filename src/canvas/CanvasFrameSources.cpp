#include "canvas/CanvasFrameSources.h"

#include "adjustments/DialogEdits.h"
#include "effects/EffectsDrawing.h"
#include "filters/FilterState.h"
#include "gpucanvas/GpuCanvasRenderer.h"
#include "gpukernels/GpuWarp.h"
#include "masks/LayerDisplay.h"
#include "masks/MaskPreview.h"
#include "paint/LiveMaskImage.h"
#include "paint/PaintState.h"
#include "selection/SelectionPixels.h"
#include "selection/SelectionState.h"
#include "session/EditorSession.h"
#include "text/ShapeState.h"
#include "text/ShapeTool.h"
#include "text/TextState.h"
#include "transform/Distort.h"
#include "transform/TransformState.h"
#include "viewport/ViewportState.h"

namespace lv {

namespace {

LiveStroke liveStrokeOf(const std::shared_ptr<BrushStroke>& shared, LiveStroke::Kind kind)
{
    const BrushStroke& stroke = *shared;
    LiveStroke live;
    live.kind = kind;
    live.layer = stroke.layer();
    live.isMask = stroke.isMask();
    live.width = stroke.width();
    live.height = stroke.height();
    live.sourceRect = stroke.sourceRect();
    live.paintTransform = stroke.paintTransform();
    live.patches = stroke.patches();
    live.maskBackground = stroke.maskBackground();
    live.identity = shared;
    if (stroke.isMask() && stroke.layer().mask && stroke.layer().mask->placement)
        live.liveMaskImage = [shared] { return liveMaskImage(*shared, shared->paintTransform()); };
    return live;
}

LiveGradient liveGradientOf(const BrushStroke& stroke, const GradientFill& fill)
{
    LiveGradient g;
    g.radial = fill.radial;
    for (const GradientStop& s : fill.stops) g.stops.push_back({s.red, s.green, s.blue, s.alpha});
    g.opacity = fill.opacity;
    g.start = fill.start;
    g.end = fill.end;
    g.canvas = stroke.canvas();
    g.pixelToDocument = stroke.pixelToDocument();
    g.selection = stroke.selectionClip;
    return g;
}

} // namespace

CanvasViewGeometry canvasViewGeometry(const EditorSession& session)
{
    const CanvasViewport& v = viewportState(session).viewport.get();
    CanvasViewGeometry g;
    g.viewSize = v.viewSize;
    g.backingScale = v.backingScale;
    g.zoom = v.zoom;
    g.pan = {v.pan.width, v.pan.height};
    return g;
}

CanvasFrameInput canvasFrameInput(EditorSession& session, const std::optional<gfx::Rect>& renderBounds,
                                  const gfx::Rect& dirtyRect, std::function<std::optional<DrawnImage>()> draftText,
                                  std::function<void()> effectsArrived, CanvasFrameUse use)
{
    CanvasFrameInput input;
    if (const auto& doc = session.document()) input.document = &*doc;
    input.view = canvasViewGeometry(session);
    input.renderBounds = renderBounds;
    input.dirtyRect = dirtyRect;
    input.activeLayerID = session.activeLayerID();
    if (const ImageLayer* alone = session.maskAloneLayer()) input.maskAloneLayerID = alone->id;

    CanvasLiveSources& live = input.live;
    live.display = layerDisplayHooks(session);
    addEffectsSources(session, live, std::move(effectsArrived));

    PaintState& paint = paintState(session);
    if (const auto& stroke = paint.brushStroke.get()) live.strokes.push_back(liveStrokeOf(stroke, LiveStroke::Kind::brush));
    if (const std::shared_ptr<GradientEdit> edit = paint.gradientEdit.get(); edit && edit->raster) {
        std::optional<LiveGradient> gradient;
        if (edit->fill) gradient = liveGradientOf(*edit->raster, *edit->fill);
        // A layer with effects shows them live from the stroke's tiles (the
        // surface renders around them): those are filled on either path.
        const std::optional<LayerEffects>& effects = edit->raster->layer().effects;
        const bool liveEffects = effects && !effects->enabledOnly().isEmpty();
        const bool drawnFromSettings =
            use == CanvasFrameUse::graphicsProcessor && gradient && drawsGradientItself(*gradient) && !liveEffects;
        if (!drawnFromSettings && paint.services.renderGradientFill) paint.services.renderGradientFill(session);
        live.strokes.push_back(liveStrokeOf(edit->raster, LiveStroke::Kind::gradient));
        live.strokes.back().gradient = std::move(gradient);
    }
    if (const auto& move = selectionState(session).pixelMove.get(); move && move->raster) {
        if (auto overlay = pixelMoveOverlay(session); overlay && move->raster->layer().asset) {
            // The layer's pixels without the lifted ones, and those at their
            // new place: the raster's tiles are left alone until the commit.
            LiveStroke shown = liveStrokeOf(move->raster, LiveStroke::Kind::pixelMove);
            shown.layer.asset->image = overlay->base;
            shown.layer.asset->raster = nullptr;
            shown.patches.clear();
            if (overlay->lifted) shown.patches.push_back(*overlay->lifted);
            live.strokes.push_back(std::move(shown));
        } else {
            updatePixelMoveRaster(session);
            live.strokes.push_back(liveStrokeOf(move->raster, LiveStroke::Kind::pixelMove));
        }
    }
    if (const auto& warp = paint.warpStroke.get(); warp && warp->stroke) {
        WarpSource source;
        source.layerID = warp->layerID;
        source.width = warp->stroke->width();
        source.height = warp->stroke->height();
        source.currentImage = [stroke = warp->stroke] { return stroke->currentImage(); };
        source.sharedTexture = [stroke = warp->stroke](const gpu::GpuContext& viewer) -> std::optional<SharedTextureName> {
            const auto shared = gpukernels::sharedWarpTexture(stroke->provider(), viewer);
            if (!shared) return std::nullopt;
            return SharedTextureName{shared->name, shared->width, shared->height};
        };
        live.warp = std::move(source);
    }

    if (const auto& edit = filterState(session).filterEdit.get(); edit && edit->preparedPreview) {
        PreparedPreview preview;
        preview.layerID = edit->layerID;
        preview.image = edit->preparedPreview;
        preview.previewOn = edit->preview;
        live.filterPreview = preview;
    }

    live.levelsPreview = levelsPreview(session);
    live.hueSaturationPreview = hueSaturationPreview(session);

    if (const auto& draft = shapeState(session).shapeDraft.get()) {
        ShapeDraftSource shape;
        shape.kind = draft->kind;
        shape.anchor = draft->anchor;
        shape.rect = draft->rect;
        shape.end = draft->end;
        shape.cornerRadius = draft->cornerRadius;
        const BrushSettings& brush = paint.brushSettings.get();
        shape.red = brush.red;
        shape.green = brush.green;
        shape.blue = brush.blue;
        shape.lineWidth = shapeState(session).shapeLineWidth.get();
        live.shapeDraft = shape;
    }

    if (const auto& draft = textState(session).textDraft.get()) {
        TextDraftSource text;
        text.layerID = draft->layerID;
        text.drawable = std::move(draftText);
        live.textDraft = std::move(text);
    }

    live.transformEditOpen = transformState(session).transformEdit.get().has_value();
    // Asked of every layer, so that the previews are let go once the transform ends.
    live.shapeTransformPreview = [&session](const ImageLayer& layer, const LayerTransform& transform) {
        return shapeTransformPreview(session, layer, transform);
    };
    if (const auto& edit = transformState(session).transformEdit.get(); edit && edit->corners) {
        live.distortPreview = [&session](const ImageLayer& layer) -> std::optional<DrawnImage> {
            const auto preview = distortPreview(session, layer);
            if (!preview) return std::nullopt;
            return DrawnImage{preview->image, preview->transform, preview->mask};
        };
        live.distortQuad = [&session](const ImageLayer& layer) -> std::optional<DistortQuad> {
            const auto target = distortGeometry(session, layer.id);
            if (!target) return std::nullopt;
            return DistortQuad{target->transform, target->corners};
        };
        live.transformEditDistortsPixels = !edit->mask && !edit->floating;
        live.distortedEffects = [&session](const ImageLayer& layer, const gfx::ImageRef& effects,
                                           double inset) -> std::optional<DrawnImage> {
            const auto warped = distortedEffectsPreview(session, layer.id, effects, inset);
            if (!warped) return std::nullopt;
            return DrawnImage{warped->image, warped->transform, nullptr};
        };
        if (edit->mask)
            live.distortedMaskPreview = [&session](const ImageLayer& layer) { return distortedMaskPreview(session, layer); };
    }
    return input;
}

} // namespace lv
