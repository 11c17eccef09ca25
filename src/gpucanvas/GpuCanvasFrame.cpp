#include "gpucanvas/GpuCanvasFrame.h"

#include "platform/gpu/GpuProgram.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace lv {

namespace {

gfx::IntRect integralOf(const gfx::Rect& r)
{
    const gfx::Rect i = r.integral();
    return {int64_t(i.minX()), int64_t(i.minY()), int64_t(i.width()), int64_t(i.height())};
}

// The stack pixel each surface column (or row) shows when the stack is
// enlarged per document pixel, worked out as the processor's drawing of its
// enlarged picture picks it: the picture's rectangle in the view, its
// inverse in doubles, the pixel centre's floor. A centre falling exactly on
// a boundary between document pixels (zoom 3 panned by half a point) goes
// to the pixel after it, as on the processor (a position within a billionth
// of a whole number is that number); the lookup is not left to the shader's
// float division, which may land either side.
struct NearestAxes {
    std::vector<float> columns, rows;
};

NearestAxes nearestAxes(const CanvasFrameInput& input, const gfx::IntRect& region, const gfx::Rect& bounds,
                        int64_t surfaceWidth, int64_t surfaceHeight)
{
    const CanvasDocument& doc = *input.document;
    const gfx::Rect shown(double(region.x), double(region.y), double(region.width), double(region.height));
    const gfx::Rect picture = pixelRegionPicture(doc, shown, bounds.integral());
    const double s = input.view.pointsPerPixel();
    const gfx::Point o = input.view.origin(double(doc.width), double(doc.height));
    const gfx::Rect rect(o.x + s * picture.minX(), o.y + s * picture.minY(), s * picture.width(), s * picture.height());
    const gfx::AffineTransform imageToUser{rect.width() / picture.width(), 0, 0, rect.height() / picture.height(),
                                           rect.minX(), rect.minY()};
    const double bs = input.view.backingScale;
    const auto toImage = imageToUser.concatenating(gfx::AffineTransform::scale(bs, bs)).inverted();
    NearestAxes axes;
    if (!toImage) return axes;
    const auto axis = [](double a, double t, int64_t count, double pictureSide, double offset) {
        std::vector<float> out(size_t(std::max<int64_t>(count, 1)));
        for (int64_t i = 0; i < count; ++i) {
            double u = a * (double(i) + 0.5) + t;
            const double whole = std::nearbyint(u);
            if (std::fabs(u - whole) <= 1e-9 * std::max(1.0, std::fabs(u))) u = whole;
            u = std::floor(std::clamp(u, -1e15, 1e15));
            out[size_t(i)] = float(std::clamp(u, 0.0, pictureSide - 1) + offset);
        }
        return out;
    };
    axes.columns = axis(toImage->a, toImage->tx, surfaceWidth, picture.width(), picture.minX() - double(region.x));
    axes.rows = axis(toImage->d, toImage->ty, surfaceHeight, picture.height(), picture.minY() - double(region.y));
    return axes;
}

Expected<gpu::GpuTexture, gpu::GpuError> axisTexture(GpuCanvasRenderer& renderer, const std::vector<float>& values)
{
    gpu::GpuTexture texture =
        LV_TRY(gpu::GpuTexture::create(renderer.context(), int64_t(values.size()), 1, gpu::TextureFormat::r32F));
    LV_TRY(texture.upload(values.data(), int64_t(values.size() * sizeof(float))));
    return texture;
}

} // namespace

Expected<void, gpu::GpuError> drawGpuCanvasFrame(const CanvasFrameInput& input, GpuCanvasRenderer& renderer,
                                                 const GpuStackComposer& compose, const gpu::GpuFramebuffer& target)
{
    const gpu::GpuProgram* program = LV_TRY(renderer.program("canvas/frame.frag"));
    LV_TRY(program->use());
    const double scale = input.view.backingScale;
    const gfx::Rect surface(0, 0, double(target.width()), double(target.height()));
    program->setFloat("pointScale", float(scale));
    program->setInt("hasCanvas", 0);
    program->setInt("perPixel", 0);
    program->setVec4("stackRect", 0, 0, 0, 0);
    program->setVec4("visibleRect", 0, 0, 0, 0);
    GpuStackImage stack;
    std::optional<gpu::GpuTexture> columns, rows; // held until the frame is drawn
    if (input.document) {
        const CanvasDocument& doc = *input.document;
        const gfx::AffineTransform m = gpuFrameMapping(input.view, double(doc.width), double(doc.height));
        const gfx::Rect bounds =
            input.renderBounds ? *input.renderBounds : gfx::Rect(0, 0, double(doc.width), double(doc.height));
        const gfx::Rect canvas = m.apply(bounds);
        if (canvas.intersects(surface)) {
            program->setInt("hasCanvas", 1);
            program->setVec4("canvasRect", float(canvas.minX()), float(canvas.minY()), float(canvas.width()),
                             float(canvas.height()));
            const GpuStackPlacement placement = gpuStackPlacement(input.view, m);
            const gfx::Rect visible = canvas.intersection(surface);
            gfx::IntRect region;
            gfx::Rect shownOnSurface;
            if (placement.documentResolution) {
                // The document pixels under the visible part, then where they show.
                const double z = input.view.zoom;
                const gfx::Rect pixels = gfx::Rect(std::floor((visible.minX() - m.tx) / z),
                                                   std::floor((visible.minY() - m.ty) / z), 0, 0);
                const gfx::Rect under(pixels.minX(), pixels.minY(),
                                      std::ceil((visible.maxX() - m.tx) / z) - pixels.minX(),
                                      std::ceil((visible.maxY() - m.ty) / z) - pixels.minY());
                region = integralOf(under.intersection(bounds.integral()));
                // The processor clips the enlarged picture to these document
                // pixels' place, edges in part.
                shownOnSurface = m.apply(gfx::Rect(double(region.x), double(region.y), double(region.width),
                                                   double(region.height)));
            } else {
                region = integralOf(visible).intersection({0, 0, target.width(), target.height()});
                shownOnSurface = gfx::Rect(double(region.x), double(region.y), double(region.width), double(region.height));
            }
            if (!region.isEmpty()) {
                stack = LV_TRY(compose(input, renderer, placement, region));
                if (!stack.texture) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "no stack"));
                // The program is used again: the composer may have run others.
                LV_TRY(program->use());
                stack.texture->bindForSampling(0);
                if (placement.documentResolution) {
                    const NearestAxes axes = nearestAxes(input, region, bounds, target.width(), target.height());
                    if (axes.columns.empty()) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "no view"));
                    columns = LV_TRY(axisTexture(renderer, axes.columns));
                    rows = LV_TRY(axisTexture(renderer, axes.rows));
                    LV_TRY(program->use());
                    stack.texture->bindForSampling(0);
                    columns->bindForSampling(1);
                    rows->bindForSampling(2);
                }
                program->setInt("perPixel", placement.documentResolution ? 1 : 0);
                program->setVec2("documentOrigin", float(m.tx), float(m.ty));
                program->setFloat("zoom", float(input.view.zoom));
                program->setVec4("stackRect", float(stack.rect.x), float(stack.rect.y), float(stack.rect.width),
                                 float(stack.rect.height));
                program->setVec4("visibleRect", float(shownOnSurface.minX()), float(shownOnSurface.minY()),
                                 float(shownOnSurface.width()), float(shownOnSurface.height()));
            }
        }
    }
    return program->drawFullscreen(target);
}

} // namespace lv
