// The gradient being dragged, drawn on the graphics processor over the
// raster's first content.

#include "gpucanvas/GpuCanvasRenderer.h"

#include "platform/gpu/GpuFramebuffer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace lv {

namespace {

// The cache level under which a gradient's first content is kept (a stroke's
// own texture is kept at GpuTextureCache::strokeLevel).
constexpr int gradientStartLevel = -2;

} // namespace

Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::gradientTexture(const LiveStroke& stroke, const gfx::ImageRef& source)
{
    if (!stroke.gradient || !stroke.identity)
        return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "a stroke without a gradient"));
    const LiveGradient& g = *stroke.gradient;
    if (g.stops.size() > maxGradientStops)
        return unexpected(gpu::gpuError(gpu::GpuError::Kind::disabled, "a gradient of many stops"));
    const Cache::Key key{stroke.identity.get(), gradientStartLevel};
    std::shared_ptr<StrokeTexture> start;
    if (auto found = cache_.find(key, Cache::keepFrames)) {
        start = *found;
    } else {
        start = LV_TRY(startStroke(stroke, source));
        cache_.store(key, stroke.identity, start, Cache::keepFrames);
    }
    const auto format = stroke.isMask ? gpu::TextureFormat::r8 : gpu::TextureFormat::rgba8Premultiplied;
    auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, stroke.width, stroke.height, format));
    const gpu::GpuProgram* fill = LV_TRY(program("canvas/gradient.frag"));
    LV_TRY(fill->use());
    const gfx::AffineTransform& m = g.pixelToDocument;
    const float columns[9] = {float(m.a), float(m.b), 0, float(m.c), float(m.d), 0, float(m.tx), float(m.ty), 1};
    fill->setMat3("pixelToDocument", columns);
    fill->setVec4("canvas", float(g.canvas.minX()), float(g.canvas.minY()), float(g.canvas.maxX()),
                  float(g.canvas.maxY()));
    fill->setVec2("start", float(g.start.x), float(g.start.y));
    fill->setVec2("end", float(g.end.x), float(g.end.y));
    fill->setInt("radial", g.radial ? 1 : 0);
    fill->setInt("stopCount", int(g.stops.size()));
    for (size_t i = 0; i < g.stops.size(); ++i) {
        const std::string name = "stops[" + std::to_string(i) + "]";
        fill->setVec4(name.c_str(), float(g.stops[i].red), float(g.stops[i].green), float(g.stops[i].blue),
                      float(g.stops[i].alpha));
    }
    const double opacity = std::isfinite(g.opacity) ? std::clamp(g.opacity, 0.0, 1.0) : 0.0;
    fill->setFloat("opacity", float(opacity));
    start->texture.bindForSampling(0);
    LV_TRY(fill->drawFullscreen(target));
    return std::shared_ptr<const gpu::GpuTexture>(std::make_shared<gpu::GpuTexture>(std::move(target.texture())));
}

} // namespace lv
