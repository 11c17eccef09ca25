#include "gpucanvas/GpuCanvasStack.h"

#include "model/LayerEffects.h"
#include "model/LayerHierarchy.h"
#include "model/RasterSnapshot.h"
#include "platform/gfx/Context.h"
#include "platform/gpu/GpuTexture.h"
#include "render/DraftDrawing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lv {

namespace {

bool hasEnabledEffects(const ImageLayer& layer) { return layer.effects && !layer.effects->enabledOnly().isEmpty(); }

gpu::GpuError processorDraws(const char* why) { return gpu::gpuError(gpu::GpuError::Kind::disabled, why); }

// Why the stroke's layer cannot be drawn from its texture, or nothing.
const char* strokeTheProcessorDraws(const LiveStroke& stroke)
{
    if (stroke.isMask) return "a stroke on a mask";
    if (stroke.kind == LiveStroke::Kind::pixelMove) return "a pixel move";
    return nullptr;
}

// A gradient being dragged is drawn here from its settings rather than from
// the tiles the processor filled, unless a selection limits it (its coverage
// is not among the live sources) or it has more stops than the shader takes.
bool drawsItsGradient(const LiveStroke& stroke)
{
    return stroke.kind == LiveStroke::Kind::gradient && stroke.gradient && !stroke.gradient->selected &&
           stroke.gradient->stops.size() <= GpuCanvasRenderer::maxGradientStops;
}

// Stroke pixels land one to one on output pixels. The processor draws a
// stroke's painted pieces snapped to device pixels and combined apart from
// the stored pixels, so at other placements (zoom other than 100 % or 200 %
// and above, pans by parts of a pixel, turned layers) the two pictures part
// by more than the frame's tolerance: those frames are the processor's.
bool onWholePixels(const gfx::AffineTransform& m)
{
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    return std::abs(m.a - 1) < 1e-9 && std::abs(m.d - 1) < 1e-9 && std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9 &&
           whole(m.tx) && whole(m.ty);
}

// The layer as a brush stroke or a gradient paints it: the stroke canvas
// (the stored pixels over the source rectangle, the painted tiles written
// over them) placed by the stroke's transform, at the layer's opacity. The
// processor combines the same pixels piece by piece; a layer whose mask,
// effects or snapshot tiles join in, or a stroke placed other than one to
// one, is left to it.
Expected<gpu::GpuImage, gpu::GpuError> strokeLayerImage(const LiveStroke& stroke, const ImageLayer& layer,
                                                         const LayerMap& layers, GpuCanvasRenderer& renderer,
                                                         const GpuPlacement& placement)
{
    if (layer.mask && layer.mask->asset.image) return unexpected(processorDraws("a stroke on a masked layer"));
    if (hasEnabledEffects(layer)) return unexpected(processorDraws("a stroke on a layer with effects"));
    const auto& asset = stroke.layer.asset;
    if (asset && asset->raster) return unexpected(processorDraws("a stroke over snapshot tiles"));
    if (stroke.width <= 0 || stroke.height <= 0) return gpu::GpuImage();
    const gfx::AffineTransform toOutput =
        stroke.paintTransform.affineTransform(double(stroke.width), double(stroke.height)).concatenating(placement.mapping);
    if (!onWholePixels(toOutput)) return unexpected(processorDraws("a stroke drawn resampled"));
    const RasterPlacementRule rule = rasterPlacementRule(stroke.paintTransform, stroke.width, placement.scale);
    gpu::GpuPlacedRaster placed;
    const gfx::ImageRef source = asset ? asset->image : nullptr;
    if (drawsItsGradient(stroke))
        placed.texture = LV_TRY(renderer.gradientTexture(stroke, source));
    else
        placed.texture = LV_TRY(renderer.sharedStrokeTexture(stroke, source));
    placed.rasterToOutput = toOutput;
    placed.rasterWidth = double(stroke.width);
    placed.rasterHeight = double(stroke.height);
    placed.linear = rule.linear;
    placed.antialiased = rule.antialiased;
    placed.highQuality = rule.highQuality;
    return gpu::GpuImage::raster(std::move(placed)).withOpacity(LayerHierarchy::effectiveOpacity(layer, layers));
}

// A layer whose pixels are a painted raster (a base image and changed tiles),
// drawn from the raster's own texture at the reduced level the zoom calls
// for, placed as the layer's stored image would be. A layer with a mask or
// effects, or a raster that is not its image's size, is drawn as usual.
std::optional<Expected<gpu::GpuImage, gpu::GpuError>> paintedLayerImage(const ImageLayer& layer, const LayerMap& layers,
                                                                        const LayerDisplayHooks& display,
                                                                        GpuCanvasRenderer& renderer,
                                                                        const GpuPlacement& placement)
{
    if (!layer.asset || !layer.asset->raster || !layer.asset->image) return std::nullopt;
    if ((layer.mask && layer.mask->asset.image) || hasEnabledEffects(layer)) return std::nullopt;
    const RasterSnapshot& raster = *layer.asset->raster;
    const int64_t W = layer.asset->image->width(), H = layer.asset->image->height();
    if (raster.width() != W || raster.height() != H || raster.isMask()) return std::nullopt;
    const LayerTransform T = display.transformOf(layer);
    const RasterPlacementRule rule = rasterPlacementRule(T, W, placement.scale);
    // No deeper than the first level at which the raster is one pixel.
    int deepest = 0;
    while ((int64_t(1) << deepest) < std::max(W, H)) ++deepest;
    const int level = std::min(rule.level, deepest);
    auto texture = renderer.snapshotTexture(layer.asset->raster, level);
    if (!texture) return Expected<gpu::GpuImage, gpu::GpuError>(unexpected(texture.error()));
    gpu::GpuPlacedRaster placed;
    placed.texture = std::move(*texture);
    placed.rasterToOutput = T.affineTransform(double(W), double(H)).concatenating(placement.mapping);
    placed.rasterWidth = double(W);
    placed.rasterHeight = double(H);
    placed.level = level;
    placed.linear = rule.linear || level > 0;
    placed.antialiased = rule.antialiased;
    placed.highQuality = rule.highQuality && level == 0;
    return Expected<gpu::GpuImage, gpu::GpuError>(
        gpu::GpuImage::raster(std::move(placed)).withOpacity(LayerHierarchy::effectiveOpacity(layer, layers)));
}

// The shape being drawn, over the frame's region (output pixels): drawn by
// the processor's own shape drawing into a transparent picture the size of
// the region, so its outline and antialiasing are the processor's; laid over
// the stack right above the active layer.
Expected<gpu::GpuImage, gpu::GpuError> shapeDraftImage(const ShapeDraftSource& draft, const CanvasFrameInput& input,
                                                        GpuCompositor& compositor, const GpuStackPlacement& placement,
                                                        const gfx::IntRect& region)
{
    auto context = gfx::Context::make(region.width, region.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return unexpected(gpu::gpuError(gpu::GpuError::Kind::overLimit, "no room for the shape draft"));
    context->concat(placement.mapping.concatenating(
        gfx::AffineTransform::translation(-double(region.x), -double(region.y))));
    drawShapeDraft(*context, draft, input.view.pointsPerPixel());
    const gfx::ImageRef picture = std::move(*context).intoImage();
    gpu::GpuPlacedRaster placed;
    placed.texture = LV_TRY(compositor.texture(picture));
    placed.rasterToOutput = gfx::AffineTransform::translation(double(region.x), double(region.y));
    placed.rasterWidth = double(region.width);
    placed.rasterHeight = double(region.height);
    return gpu::GpuImage::raster(std::move(placed));
}

} // namespace

std::optional<std::string> previewOnlyTheProcessorDraws(const CanvasFrameInput& input)
{
    const CanvasLiveSources& live = input.live;
    for (const LiveStroke& stroke : live.strokes)
        if (const char* why = strokeTheProcessorDraws(stroke)) return why;
    if (!live.strokes.empty() && input.maskAloneLayerID) return "a stroke under a mask shown alone";
    if (live.warp) return "a warp";
    if (live.filterPreview || live.levelsPreview || live.hueSaturationPreview) return "a filter or adjustment preview";
    if (live.transformEditOpen) return "a free transform";
    return std::nullopt;
}

GpuCanvasStack::GpuCanvasStack(std::shared_ptr<gpu::GpuContext> context) : compositor_(std::move(context)) {}

GpuStackComposer GpuCanvasStack::composer()
{
    return [this](const CanvasFrameInput& input, GpuCanvasRenderer& renderer, const GpuStackPlacement& placement,
                  const gfx::IntRect& region) { return compose(input, renderer, placement, region); };
}

Expected<GpuStackImage, gpu::GpuError> GpuCanvasStack::compose(const CanvasFrameInput& input, GpuCanvasRenderer& renderer,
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
    // The text being edited, rendered once for the frame: it stands for its
    // layer, or (a new text layer) lies over the active layer, else on top.
    std::optional<DrawnImage> text;
    if (live.textDraft && live.textDraft->drawable) text = live.textDraft->drawable();
    const bool editsLayerText = live.textDraft && live.textDraft->layerID;
    gpu::GpuImage newText;
    if (text && text->image && !editsLayerText)
        newText = LV_TRY(compositor_.placeRaster(text->image, text->transform, where, false));
    bool newTextDrawn = newText.isEmpty();

    const LayerMap layers = makeLayerMap(input.document->layers);
    {
        options.liveLayerImage = [&](const ImageLayer& layer) -> std::optional<Expected<gpu::GpuImage, gpu::GpuError>> {
            if (editsLayerText && *live.textDraft->layerID == layer.id) {
                if (!text || !text->image) return Expected<gpu::GpuImage, gpu::GpuError>(gpu::GpuImage());
                auto placed = compositor_.placeRaster(text->image, text->transform, where, false);
                if (!placed) return Expected<gpu::GpuImage, gpu::GpuError>(unexpected(placed.error()));
                return Expected<gpu::GpuImage, gpu::GpuError>(
                    placed->withOpacity(LayerHierarchy::effectiveOpacity(layer, layers)));
            }
            const LiveStroke* stroke = live.strokeOn(layer.id);
            if (!stroke) return paintedLayerImage(layer, layers, options.display, renderer, where);
            return strokeLayerImage(*stroke, layer, layers, renderer, where);
        };
    }
    std::optional<gpu::GpuImage> shapeDraft;
    if (live.shapeDraft && input.activeLayerID)
        shapeDraft = LV_TRY(shapeDraftImage(*live.shapeDraft, input, compositor_, placement, region));
    if (input.activeLayerID && (shapeDraft || !newTextDrawn)) {
        options.draftsOver = [&](const Uuid& layerID, const gpu::GpuImage& stack) -> Expected<gpu::GpuImage, gpu::GpuError> {
            if (layerID != *input.activeLayerID) return stack;
            gpu::GpuImage with = stack;
            if (shapeDraft) with = shapeDraft->blendedOver(with, gfx::BlendMode::normal);
            if (!newTextDrawn) {
                newTextDrawn = true;
                with = newText.blendedOver(with, gfx::BlendMode::normal);
            }
            return with;
        };
    }
    if (!newTextDrawn)
        options.topDraft = [&]() -> Expected<gpu::GpuImage, gpu::GpuError> {
            if (newTextDrawn) return gpu::GpuImage();
            newTextDrawn = true;
            return newText;
        };
    LV_TRY(compositor_.composeFrame(*input.document, where, region, *target_, options));
    return GpuStackImage{&target_->texture(), region};
}

} // namespace lv
