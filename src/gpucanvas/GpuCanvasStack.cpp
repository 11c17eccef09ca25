#include "gpucanvas/GpuCanvasStack.h"

#include "model/LayerEffects.h"

#include <string>

namespace lv {

namespace {

bool hasEnabledEffects(const ImageLayer& layer) { return layer.effects && !layer.effects->enabledOnly().isEmpty(); }

} // namespace

std::optional<std::string> previewOnlyTheProcessorDraws(const CanvasFrameInput& input)
{
    const CanvasLiveSources& live = input.live;
    if (!live.strokes.empty()) return "a live stroke";
    if (live.warp) return "a warp";
    if (live.filterPreview || live.levelsPreview || live.hueSaturationPreview) return "a filter or adjustment preview";
    if (live.textDraft || live.shapeDraft) return "a text or shape draft";
    if (live.transformEditOpen) return "a free transform";
    return std::nullopt;
}

GpuCanvasStack::GpuCanvasStack(std::shared_ptr<gpu::GpuContext> context) : compositor_(std::move(context)) {}

GpuStackComposer GpuCanvasStack::composer()
{
    return [this](const CanvasFrameInput& input, GpuCanvasRenderer& renderer, const GpuStackPlacement& placement,
                  const gfx::IntRect& region) { return compose(input, renderer, placement, region); };
}

Expected<GpuStackImage, gpu::GpuError> GpuCanvasStack::compose(const CanvasFrameInput& input, GpuCanvasRenderer&,
                                                               const GpuStackPlacement& placement,
                                                               const gfx::IntRect& region)
{
    if (!input.document) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "no document"));
    // Not a failure: this frame is simply the processor's.
    if (auto why = previewOnlyTheProcessorDraws(input)) return unexpected(gpu::gpuError(gpu::GpuError::Kind::disabled, *why));
    const CanvasLiveSources& live = input.live;
    GpuFrameOptions options;
    options.display = live.display;
    options.maskAloneLayer = input.maskAloneLayerID;
    if (live.requestEffects) {
        // The effects the canvas's cache holds, as the processor frame draws
        // them; while a render is pending the layer shows without them there
        // too.
        options.display.effects = [&live](const ImageLayer& layer, const gfx::ImageRef&, const gfx::ImageRef& mask)
            -> Expected<std::optional<EffectsImage>, RenderError> {
            if (!hasEnabledEffects(layer)) return std::optional<EffectsImage>();
            const auto cached =
                live.requestEffects(layer, mask, live.display.transformOf(layer), live.display.maskPlacementOf(layer));
            if (!cached || !cached->image) return std::optional<EffectsImage>();
            if (cached->placement) return unexpected(RenderError::bitmap()); // placed apart: the processor's to draw
            return std::optional<EffectsImage>(EffectsImage{cached->image, cached->inset});
        };
    }
    if (!target_ || target_->width() != region.width || target_->height() != region.height) {
        target_.reset();
        auto made = gpu::GpuFramebuffer::create(compositor_.context(), region.width, region.height,
                                                gpu::TextureFormat::rgba8Premultiplied);
        if (!made) return unexpected(made.error());
        target_.emplace(std::move(*made));
    }
    const GpuPlacement where{placement.mapping, placement.scale};
    LV_TRY(compositor_.composeFrame(*input.document, where, region, *target_, options));
    return GpuStackImage{&target_->texture(), region};
}

} // namespace lv
