/*
 * Keeps a stroke's working copy in a texture and records its steps as closures, which run later,
 * in order, on the kernel device. Pick-up and smudge work on the canvas itself, while a push
 * updates a field of offsets and redraws the canvas from a copy taken at the first push. Flushing
 * empties the queue in a single device run; reading back and sharing the texture both flush first,
 * so they see the steps queued so far. Textures are touched inside device runs alone, and the
 * factory must set the context before it creates the first one.
 */
#include "gpukernels/GpuWarp.h"

#include "gpukernels/KernelDevice.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuProgram.h"
#include "platform/gpu/GpuTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lv::gpukernels {

namespace {

// Summed over all warps and atomic, because it is raised inside a device run and may be read from
// another thread.
std::atomic<int64_t> bytesReadBack{0};

// The values are written into the shader's WARP_KERNEL define, and makeGpuWarp loops from the
// first to the last. Reordering them changes which kernel runs, and a new one has to lie between
// those ends to be built in advance.
enum Kernel { pickUpKernel, smudgeKernel, copyBytesKernel, copyFloatsKernel, clearFloatsKernel, pushKernel };

// The uniforms of one dispatch. Fields a step does not set go to the shader with these defaults.
struct DabRecord {
    int32_t centerX = 0, centerY = 0, radius = 0;
    int32_t width = 0, height = 0;
    int32_t originX = 0, originY = 0, areaWidth = 0, areaHeight = 0;
    float weightRadius = 1, hardness = 0, keep = 0;
    float moveX = 0, moveY = 0;
};

class GpuWarp final : public WarpProvider {
public:
    GpuWarp(int64_t width, int64_t height) : width_(width), height_(height) {}

    // Steps still queued are dropped here, not run.
    ~GpuWarp() override
    {
        // Textures go on the device's thread, path on or off.
        (void)KernelDevice::shared().run(
            [this](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
                textures_.reset();
                return {};
            },
            true);
    }

    Expected<void, gpu::GpuError> create(gpu::GpuContext& context, gfx::PixelView pixels)
    {
        (void)context;
        textures_.emplace();
        textures_->canvas = LV_TRY(gpu::GpuTexture::create(contextRef(), width_, height_,
                                                           gpu::TextureFormat::rgba8Premultiplied));
        return textures_->canvas.upload(pixels.row(0), int64_t(pixels.rowBytes));
    }

    // The dab is captured by value because the step runs at a later flush.
    void pickUp(const Dab& dab) override
    {
        queue([this, dab](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
            const int64_t side = 2 * dab.radius + 1;
            // A radius of 10 needs a side of 21. A texture that is already large enough is used
            // again.
            if (!textures_->carried.isValid() || textures_->carried.width() < side) {
                // The old texture is let go before the new one is made, so the two do not take
                // memory together.
                textures_->carried = {};
                textures_->carried = LV_TRY(gpu::GpuTexture::create(contextRef(), side, side, gpu::TextureFormat::rgba32F));
            }
            DabRecord r = recordOf(dab);
            return dispatch(pickUpKernel, r, {{&textures_->canvas, true, false}, {&textures_->carried, false, true}}, side);
        });
    }

    void smudge(const Dab& dab) override
    {
        queue([this, dab](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
            // Without a successful pick-up there is no paint to carry, and the step changes
            // nothing.
            if (!textures_->carried.isValid()) return {};
            DabRecord r = recordOf(dab);
            r.keep = dab.strength;
            return dispatch(smudgeKernel, r, {{&textures_->canvas, true, true}, {&textures_->carried, true, true}},
                            2 * dab.radius + 1);
        });
    }

    void push(const Dab& dab, gfx::Point from, gfx::Point to) override
    {
        queue([this, dab, from, to](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
            Textures& t = *textures_;
            const float moveX = dab.strength * float(to.x - from.x), moveY = dab.strength * float(to.y - from.y);
            const int64_t r = dab.radius;
            // The copied area is the dab grown by the larger move, rounded up, plus 2, then cut to
            // the canvas. At strength 0.5 a drag of 7 pixels moves 3.5, so the margin is 6; a dab
            // of radius 10 at x = 100 then covers 84 to 116, or 33 pixels.
            const int64_t m = int64_t(std::ceil(std::max(std::fabs(moveX), std::fabs(moveY)))) + 2;
            const int64_t cx = dab.centerX, cy = dab.centerY;
            const int64_t x0 = std::max<int64_t>(cx - r - m, 0), x1 = std::min<int64_t>(cx + r + m, width_ - 1);
            const int64_t y0 = std::max<int64_t>(cy - r - m, 0), y1 = std::min<int64_t>(cy + r + m, height_ - 1);
            // The grown area lies wholly off the canvas, so nothing is allocated or drawn.
            if (x1 < x0 || y1 < y0) return {};
            const int64_t aw = x1 - x0 + 1, ah = y1 - y0 + 1;
            // The first push fixes the picture that pushes sample from: the canvas as the earlier
            // steps left it, with all offsets cleared. Pushes later in the stroke do not renew it.
            if (!t.original.isValid()) {
                t.original = LV_TRY(gpu::GpuTexture::create(contextRef(), width_, height_,
                                                            gpu::TextureFormat::rgba8Premultiplied));
                t.offsets = LV_TRY(gpu::GpuTexture::create(contextRef(), width_, height_, gpu::TextureFormat::rgba32F));
                DabRecord whole;
                whole.width = int32_t(width_);
                whole.height = int32_t(height_);
                whole.areaWidth = int32_t(width_);
                whole.areaHeight = int32_t(height_);
                // A dispatch covers a square, so the longer side is needed to reach the whole
                // canvas.
                const int64_t side = std::max(width_, height_);
                LV_TRY(dispatch(copyBytesKernel, whole, {{&t.canvas, true, false}, {&t.original, false, true}}, side));
                LV_TRY(dispatch(clearFloatsKernel, whole, {{&t.offsets, false, true}}, side));
            }
            const int64_t need = std::max(aw, ah);
            if (!t.scratch.isValid() || t.scratch.width() < need) {
                t.scratch = {};
                t.scratch = LV_TRY(gpu::GpuTexture::create(contextRef(), need, need, gpu::TextureFormat::rgba32F));
            }
            DabRecord rec = recordOf(dab);
            rec.originX = int32_t(x0);
            rec.originY = int32_t(y0);
            rec.areaWidth = int32_t(aw);
            rec.areaHeight = int32_t(ah);
            rec.moveX = moveX;
            rec.moveY = moveY;
            // The push reads the old offsets from this copy while it writes new ones to the field.
            // Reading the field directly would mix in offsets that the same dab had already
            // changed.
            LV_TRY(dispatch(copyFloatsKernel, rec, {{&t.offsets, true, false}, {&t.scratch, false, true}}, need));
            // Writes cover the dab's own square, while the copy above covers the wider area. The
            // canvas is bound for writing alone: its colours come from the original, so repeated
            // pushes do not resample earlier results.
            return dispatch(pushKernel, rec,
                            {{&t.offsets, false, true}, {&t.scratch, true, false}, {&t.original, true, false},
                             {&t.canvas, false, true}},
                            2 * r + 1);
        });
    }

    void flush() override
    {
        if (pending_.empty()) return;
        // The queue is emptied before the run, so its steps are tried once and are not repeated if
        // the device declines.
        auto steps = std::move(pending_);
        pending_.clear();
        (void)KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
            // A step that cannot run does nothing; the stroke goes on.
            for (auto& step : steps) (void)step(context);
            return {};
        });
    }

    bool readBack(gfx::MutablePixelView pixels) override
    {
        // Comes before the size check, so queued steps run even when the view does not fit and the
        // answer is false.
        flush();
        if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || int64_t(pixels.width) != width_ ||
            int64_t(pixels.height) != height_)
            return false;
        return static_cast<bool>(KernelDevice::shared().run([&](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
            LV_TRY(textures_->canvas.readBack(pixels.row(0), int64_t(pixels.rowBytes)));
            // Reached after a successful copy, so failed reads are not counted.
            bytesReadBack += width_ * height_ * 4;
            return {};
        }));
    }

    std::optional<SharedWarpTexture> shared(QOpenGLContext* viewer)
    {
        flush();
        std::optional<SharedWarpTexture> name;
        (void)KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
            if (!textures_ || !textures_->canvas.isValid() || !viewer ||
                !QOpenGLContext::areSharing(context.qtContext(), viewer))
                return {};
            // Another context sees the steps' writes once they are done here.
            context.gl().glFinish();
            // The texture still belongs to this warp: the name is good while the warp lives, and
            // later steps write to the same texture.
            name = SharedWarpTexture{textures_->canvas.id(), width_, height_};
            return {};
        });
        return name;
    }

    void setContext(const std::shared_ptr<gpu::GpuContext>& context) { context_ = context; }

private:
    // The canvas is made at the start; the others wait for the first step that needs them.
    struct Textures {
        gpu::GpuTexture canvas, carried, original, offsets, scratch;
    };
    // A binding's place in the list is its image unit, so the order at each dispatch has to agree
    // with the shader.
    struct Binding {
        const gpu::GpuTexture* texture;
        bool read, write;
    };

    const std::shared_ptr<gpu::GpuContext>& contextRef() const { return context_; }

    // Leaves the origin, area, keep and move at their defaults for the caller to fill in.
    DabRecord recordOf(const Dab& dab) const
    {
        DabRecord r;
        r.centerX = int32_t(dab.centerX);
        r.centerY = int32_t(dab.centerY);
        r.radius = int32_t(dab.radius);
        r.width = int32_t(width_);
        r.height = int32_t(height_);
        r.weightRadius = dab.weightRadius;
        r.hardness = dab.hardness;
        return r;
    }

    Expected<void, gpu::GpuError> dispatch(Kernel kernel, const DabRecord& r, std::initializer_list<Binding> bindings,
                                           int64_t side)
    {
        // The same text as makeGpuWarp builds, so a step asks for a program that was already made
        // there.
        const std::string defines = "#define WARP_KERNEL " + std::to_string(int(kernel)) + "\n";
        const gpu::GpuProgram* program = LV_TRY(KernelDevice::shared().program("warp.comp", defines));
        LV_TRY(program->use());
        setIvec2(*program, "center", r.centerX, r.centerY);
        program->setInt("radius", r.radius);
        setIvec2(*program, "size", r.width, r.height);
        setIvec2(*program, "origin", r.originX, r.originY);
        setIvec2(*program, "area", r.areaWidth, r.areaHeight);
        program->setFloat("weightRadius", r.weightRadius);
        program->setFloat("hardness", r.hardness);
        program->setFloat("keep", r.keep);
        program->setVec2("move", r.moveX, r.moveY);
        int unit = 0;
        for (const Binding& b : bindings) b.texture->bindAsImage(unit++, b.read, b.write);
        return program->dispatch(side, side);
    }

    // Touches no device, so a caller cannot learn from a step whether it will succeed.
    void queue(std::function<Expected<void, gpu::GpuError>(gpu::GpuContext&)> step) { pending_.push_back(std::move(step)); }

    int64_t width_ = 0, height_ = 0;
    std::shared_ptr<gpu::GpuContext> context_;
    std::optional<Textures> textures_; // touched on the device's thread only
    std::vector<std::function<Expected<void, gpu::GpuError>(gpu::GpuContext&)>> pending_;
};

} // namespace

std::optional<SharedWarpTexture> sharedWarpTexture(WarpProvider* provider, const gpu::GpuContext& viewer)
{
    // A null provider or one of another kind gives null here, and the viewer gets nothing.
    auto* warp = dynamic_cast<GpuWarp*>(provider);
    if (!warp) return std::nullopt;
    return warp->shared(viewer.qtContext());
}

int64_t warpBytesReadBack() { return bytesReadBack.load(); }

std::unique_ptr<WarpProvider> makeGpuWarp(gfx::PixelView pixels)
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || pixels.isEmpty()) return nullptr;
    auto warp = std::make_unique<GpuWarp>(int64_t(pixels.width), int64_t(pixels.height));
    auto made = KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        // Every kernel is built now, so that a source that fails leaves the
        // stroke on the processor from its start.
        for (int k = pickUpKernel; k <= pushKernel; ++k)
            LV_TRY(KernelDevice::shared().program("warp.comp", "#define WARP_KERNEL " + std::to_string(k) + "\n"));
        // Has to come before create, which makes its texture with this context.
        warp->setContext(KernelDevice::shared().contextPointer());
        return warp->create(context, pixels);
    });
    // Leaving here destroys the half-made warp, whose destructor releases any texture on the
    // device's thread.
    if (!made) return nullptr;
    return warp;
}

} // namespace lv::gpukernels
