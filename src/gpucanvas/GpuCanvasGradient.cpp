// The gradient being dragged, drawn on the graphics processor over the
// raster's first content.

#include "gpucanvas/GpuCanvasRenderer.h"

#include "platform/gpu/GpuFramebuffer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace lv {

namespace {

// The cache level under which a gradient's first content is kept (a stroke's
// own texture is kept at GpuTextureCache::strokeLevel).
constexpr int gradientStartLevel = -2;

} // namespace

// Turns a dragged gradient into a new texture: the stroke's first content, the stops and the
// selection's coverage go to one shader that fills a framebuffer of the stroke's size. Only the
// first content is cached here, and each call draws from it again, so a drag does not build up on
// its own earlier results. A failing step returns its error and no texture.
Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::gradientTexture(const LiveStroke& stroke, const gfx::ImageRef& source)
{
    if (!stroke.gradient || !stroke.identity)
        return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "a stroke without a gradient"));
    const LiveGradient& g = *stroke.gradient;
    if (!drawsGradientItself(g))
        return unexpected(gpu::gpuError(gpu::GpuError::Kind::disabled, "a gradient the processor fills"));
    // Keyed by the stroke's identity alone, so moving the gradient's ends or changing its stops
    // reuses the same first content.
    const Cache::Key key{stroke.identity.get(), gradientStartLevel};
    std::shared_ptr<StrokeTexture> start;
    if (auto found = cache_.find(key, Cache::keepFrames)) {
        start = *found;
    } else {
        start = LV_TRY(startStroke(stroke, source, false));
        // Reached only once the start was made, so a failure is not cached and the next call tries
        // again.
        cache_.store(key, stroke.identity, start, Cache::keepFrames);
    }
    // The stops, straight colours, one texel each.
    const int64_t stopCount = std::max<int64_t>(1, int64_t(g.stops.size()));
    // Without stops one zeroed texel remains, while the shader is still told a count of 0.
    std::vector<float> stopTexels(size_t(stopCount) * 4, 0.0f);
    for (size_t i = 0; i < g.stops.size(); ++i) {
        const LiveGradient::Stop& stop = g.stops[i];
        const float texel[4] = {float(stop.red), float(stop.green), float(stop.blue), float(stop.alpha)};
        std::copy(texel, texel + 4, stopTexels.begin() + std::ptrdiff_t(i * 4));
    }
    auto stops = LV_TRY(gpu::GpuTexture::create(context_, stopCount, 1, gpu::TextureFormat::rgba32F));
    // Four 4-byte floats make 16 bytes a stop: three stops give a row of 48.
    LV_TRY(stops.upload(stopTexels.data(), stopCount * 16));
    // The selection's coverage: 1 sampled, 2 nothing passes (an empty clip).
    int selection = 0;
    const gpu::GpuTexture* coverage = nullptr;
    if (g.selection) {
        selection = g.selection->isEmpty() ? 2 : 1;
        // Stays null for an empty selection, whose coverage image is then not uploaded or bound.
        if (selection == 1) coverage = LV_TRY(imageTexture(g.selection->coverage));
    }
    const auto format = stroke.isMask ? gpu::TextureFormat::r8 : gpu::TextureFormat::rgba8Premultiplied;
    auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, stroke.width, stroke.height, format));
    const gpu::GpuProgram* fill = LV_TRY(program("canvas/gradient.frag"));
    LV_TRY(fill->use());
    const gfx::AffineTransform& m = g.pixelToDocument;
    // Column by column, the translation last: a plain shift by (5, 7) gives 1, 0, 0, 0, 1, 0, 5,
    // 7, 1.
    const float columns[9] = {float(m.a), float(m.b), 0, float(m.c), float(m.d), 0, float(m.tx), float(m.ty), 1};
    fill->setMat3("pixelToDocument", columns);
    fill->setVec4("canvas", float(g.canvas.minX()), float(g.canvas.minY()), float(g.canvas.maxX()),
                  float(g.canvas.maxY()));
    fill->setVec2("start", float(g.start.x), float(g.start.y));
    fill->setVec2("end", float(g.end.x), float(g.end.y));
    fill->setInt("radial", g.radial ? 1 : 0);
    fill->setInt("stopCount", int(g.stops.size()));
    fill->setInt("selection", selection);
    if (coverage)
        fill->setVec2("selectionOrigin", float(g.selection->rect.x), float(g.selection->rect.y));
    // std::clamp would let NaN through, hence the test first; infinity also becomes 0, while 1.5
    // becomes 1.
    const double opacity = std::isfinite(g.opacity) ? std::clamp(g.opacity, 0.0, 1.0) : 0.0;
    fill->setFloat("opacity", float(opacity));
    start->texture.bindForSampling(0);
    stops.bindForSampling(1);
    if (coverage) coverage->bindForSampling(2);
    LV_TRY(fill->drawFullscreen(target));
    // Moved out of the framebuffer, so the texture outlives it.
    return std::shared_ptr<const gpu::GpuTexture>(std::make_shared<gpu::GpuTexture>(std::move(target.texture())));
}

} // namespace lv
