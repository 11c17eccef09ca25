#include "gpucanvas/GpuCanvasFrame.h"

#include "platform/gpu/GpuProgram.h"

#include <cmath>

namespace lv {

namespace {

gfx::IntRect integralOf(const gfx::Rect& r)
{
    const gfx::Rect i = r.integral();
    return {int64_t(i.minX()), int64_t(i.minY()), int64_t(i.width()), int64_t(i.height())};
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
