/*
 * Connects the canvas to the session's preview cache. addEffectsSources installs three callbacks:
 * two answer from the cache without waiting for a render, and one makes the live surface for a
 * stroke. settleStrokeSurface hands that surface's last picture to the cache when the stroke is
 * over.
 */
#include "effects/EffectsDrawing.h"

#include "effects/EffectsState.h"
#include "effects/LayerEffectsSurface.h"

namespace lv {

namespace {

// A reduced render, or one of the layer's previous pixels, would show soft
// or stale pixels: where the render comes in parts, the canvas draws the
// layer's own pixels between them instead.
EffectsPreview shown(const EffectsPreviewCache::Result& r)
{
    // A seed carries a placement and is drawn whole. `over` may be null even when the parts are
    // used.
    const bool pixelsOwn = r.behind && !r.placement && (r.reduced || r.otherPixels);
    return {r.image, r.inset, r.placement, pixelsOwn ? r.behind : nullptr, pixelsOwn ? r.over : nullptr};
}

} // namespace

void addEffectsSources(EditorSession& session, CanvasLiveSources& sources, std::function<void()> redraw)
{
    const std::shared_ptr<EffectsPreviewCache> cache = effectsState(session).effectsPreviews.get();
    if (!cache) return;
    // Pruning also sets sideLimit, which requests are matched by, so it comes before the drawing
    // asks for previews.
    if (session.document()) cache->prune(session.document()->layers);
    sources.requestEffects = [cache, redraw](const ImageLayer& layer, const gfx::ImageRef& mask, const LayerTransform& t,
                                             const std::optional<LayerTransform>& placement) -> std::optional<EffectsPreview> {
        const auto result = cache->requestPreview(layer, mask, t, placement, redraw);
        if (!result) return std::nullopt;
        return shown(*result);
    };
    sources.cachedEffects = [cache](const Uuid& id) -> std::optional<EffectsPreview> {
        const auto result = cache->cachedResult(id);
        if (!result) return std::nullopt;
        return shown(*result);
    };
    sources.makeEffectsSurface = [](const Uuid& id, const LayerEffects& effects, gfx::Size grid,
                                    const gfx::Rect& sourceRect) -> std::unique_ptr<LiveEffectsSurface> {
        return LayerEffectsSurface::make(id, effects, grid, sourceRect);
    };
}

void settleStrokeSurface(EditorSession& session, CanvasDrawingState& state)
{
    if (!state.strokeSurface) return;
    const LiveEffectsSurface& surface = *state.strokeSurface;
    // A surface without a picture must not seed: seeding drops the layer's cached entry.
    if (surface.image)
        if (const auto& cache = effectsState(session).effectsPreviews.get())
            cache->seed(surface.layerID, surface.image, surface.placement);
    state.strokeSurface.reset();
}

} // namespace lv
