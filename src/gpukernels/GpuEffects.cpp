/*
 * Renders a layer's effects into a frame larger than the layer by a margin on every side. The
 * pixels are uploaded with one 32-bit word each, a chain of compute passes turns their shape into
 * stroke, shadow and glow buffers, and a last pass composes these with the pixels before the
 * result is read back into an image. One decision on which effects are drawn governs the memory
 * estimate, the buffers and the passes alike. Work buffers are shared between effects, so the
 * order of the passes matters.
 */
#include "gpukernels/GpuEffects.h"

#include "effects/engine/LayerEffectsRenderer.h"
#include "gpukernels/KernelDevice.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuProgram.h"

#include <QOpenGLFunctions_4_3_Core>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace lv::gpukernels {

namespace {

// The position of a name is the number compiled into the shader as EFFECTS_PASS, from 0 for
// alphaPass to 8 for composePass, so reordering this list means renumbering the shader too.
enum Pass { alphaPass, spreadRows, spreadColumns, ringPass, shiftPass, blurRows, blurColumns, insidePass, composePass };

struct Drawn {
    bool stroke = false, shadow = false, overlay = false, innerShadow = false, outerGlow = false, innerGlow = false;
};

// An effect counts when it is present and its opacity is above zero; the stroke and both glows
// also need a size. A shadow without blur still counts, since it is drawn as a shifted shape.
Drawn drawnOf(const LayerEffects& e)
{
    Drawn d;
    d.stroke = e.stroke && e.stroke->size > 0 && e.stroke->opacity > 0;
    d.shadow = e.shadow && e.shadow->opacity > 0;
    d.overlay = e.colorOverlay && e.colorOverlay->opacity > 0;
    d.innerShadow = e.innerShadow && e.innerShadow->opacity > 0;
    d.outerGlow = e.outerGlow && e.outerGlow->size > 0 && e.outerGlow->opacity > 0;
    d.innerGlow = e.innerGlow && e.innerGlow->size > 0 && e.innerGlow->opacity > 0;
    return d;
}

// Full-frame buffers: pixels, result, shape, two work buffers and a blur
// temporary always; the moved shape, inner shadow, glow and inner glow when
// their effects are drawn.
int fullBuffers(const Drawn& d)
{
    // The moved shape is shared by inner shadow and inner glow and so counted once: inner shadow
    // alone makes 6 + 1 + 1 = 8, both together 9. The most is 10.
    return 6 + ((d.innerShadow || d.innerGlow) ? 1 : 0) + (d.innerShadow ? 1 : 0) + (d.outerGlow ? 1 : 0) +
           (d.innerGlow ? 1 : 0);
}

// Rounds to the nearest whole pixel but gives at least 1, so 0.3 becomes 1 and 2.5 becomes 3.
int64_t roundedReach(double v) { return std::max<int64_t>(1, int64_t(std::round(v))); }

struct Blur {
    float sigma = 0;
    uint32_t radius = 0;
    bool blurs = false;
};

// Sigma is half the size and the radius three sigmas: size 10 gives sigma 5 and radius 15. Sizes
// up to 0.02 count as no blur and leave the radius at 0.
Blur blurOf(double size)
{
    Blur b;
    b.sigma = float(size * 0.5);
    b.blurs = b.sigma > 0.01f;
    if (b.blurs) b.radius = uint32_t(roundedReach(3.0 * double(b.sigma)));
    return b;
}

} // namespace

int64_t effectsFrameDeviceBytes(int64_t pixels, const LayerEffects& enabled)
{
    // Four bytes a pixel for the full-frame buffers: 1,000,000 pixels with a drop shadow alone
    // take 6 buffers, or 24,000,000 bytes. The 4-byte buffers of effects not drawn are left out.
    return int64_t(fullBuffers(drawnOf(enabled))) * pixels * 4;
}

Expected<gfx::ImageRef, gpu::GpuError> renderEffectsFrameOnDevice(const gfx::PixelView& source, const LayerEffects& e, int64_t M)
{
    using gpu::GpuError;
    const int64_t w = int64_t(source.width), h = int64_t(source.height);
    if (M < 0 || w < 1 || h < 1 || M > 1'000'000)
        return unexpected(GpuError{GpuError::Kind::overLimit, "an effects frame of no pixels"});
    // The margin is added on both sides: a layer of 100 by 50 with a margin of 10 makes a frame of
    // 120 by 70.
    const int64_t W = w + 2 * M, H = h + 2 * M;
    // Dividing the limit gives the same answer as comparing W * H with it, without a product that
    // could overflow.
    if (W > gpuEffectsMaxFramePixels / H)
        return unexpected(GpuError{GpuError::Kind::overLimit, "an effects frame over 80,000,000 pixels"});
    if (!source.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied))
        return unexpected(GpuError{GpuError::Kind::badArgument, "effects of pixels that are not RGBA"});
    const int64_t n = W * H;
    const Drawn d = drawnOf(e);

    gfx::ImageRef made;
    auto ran = KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, GpuError> {
        // Every limit is checked before the first buffer is made.
        GLint blockLimit = 0;
        context.gl().glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &blockLimit);
        if (blockLimit > 0 && n * 4 > int64_t(uint32_t(blockLimit)))
            return unexpected(GpuError{GpuError::Kind::overLimit, "an effects frame over the device's buffer size"});
        // Compared with what is left of the budget after the buffers already in use on this
        // context, not with the whole budget.
        const int64_t needed = effectsFrameDeviceBytes(n, e);
        if (needed > context.info().memoryBudgetBytes - context.bytesInUse())
            return unexpected(GpuError{GpuError::Kind::overLimit, "an effects frame over the memory budget"});

        // The zero fill is the transparent margin around the layer. With a margin of 10 and a
        // frame 120 wide, the first source row starts at word 10 * 120 + 10 = 1210.
        std::vector<uint32_t> words(size_t(n), 0u);
        for (int64_t y = 0; y < h; ++y)
            std::memcpy(words.data() + (y + M) * W + M, source.row(uint64_t(y)), size_t(w) * 4);
        const int64_t bytes = n * 4;
        auto pixels = LV_TRY(StorageBuffer::create(context, bytes, words.data()));
        auto result = LV_TRY(StorageBuffer::create(context, bytes));
        auto shape = LV_TRY(StorageBuffer::create(context, bytes));
        auto workA = LV_TRY(StorageBuffer::create(context, bytes));
        auto workB = LV_TRY(StorageBuffer::create(context, bytes));
        auto temporary = LV_TRY(StorageBuffer::create(context, bytes));
        // Buffers of effects not drawn shrink to one word instead of being left out, because the
        // compose pass binds its full list whatever is drawn.
        const auto fullOr = [&](bool full) { return StorageBuffer::create(context, full ? bytes : 4); };
        auto moved = LV_TRY(fullOr(d.innerShadow || d.innerGlow));
        auto inner = LV_TRY(fullOr(d.innerShadow));
        auto glow = LV_TRY(fullOr(d.outerGlow));
        auto innerGlow = LV_TRY(fullOr(d.innerGlow));

        KernelDevice& device = KernelDevice::shared();
        // Runs one pass over the whole frame. Buffers are bound from 0 upwards in list order, so
        // that order has to match the shader's bindings for the pass. The closing barrier lets the
        // next pass see what this one wrote.
        const auto pass = [&](Pass kind, std::initializer_list<const StorageBuffer*> buffers,
                              const auto& uniforms) -> Expected<void, GpuError> {
            const std::string defines = "#define EFFECTS_PASS " + std::to_string(int(kind)) + "\n";
            const gpu::GpuProgram* program = LV_TRY(device.program("effects.comp", defines));
            LV_TRY(program->use());
            setUvec2(*program, "frameSize", uint32_t(W), uint32_t(H));
            uniforms(*program);
            unsigned index = 0;
            for (const StorageBuffer* b : buffers) b->bind(index++);
            LV_TRY(program->dispatch(W, H));
            storageBarrier(context);
            return {};
        };
        const auto none = [](const gpu::GpuProgram&) {};
        const auto spread = [&](uint32_t reach, bool smallest) {
            return [=](const gpu::GpuProgram& p) {
                setUint(p, "reach", reach);
                setUint(p, "smallest", smallest ? 1 : 0);
            };
        };
        const auto shiftBy = [](gfx::Point offset) {
            return [=](const gpu::GpuProgram& p) { p.setVec2("move", float(offset.x), float(offset.y)); };
        };
        const auto blurBy = [](const Blur& b) {
            return [=](const gpu::GpuProgram& p) {
                p.setFloat("sigma", b.sigma);
                setUint(p, "radius", b.radius);
            };
        };
        // Blurs (or copies) `from` into `into` through the temporary.
        const auto blurred = [&](const StorageBuffer& from, StorageBuffer& into, const Blur& b) -> Expected<void, GpuError> {
            // A shift by nothing serves as the copy, so the target is filled even when the size is
            // too small to blur; the glows rely on this.
            if (!b.blurs) return pass(shiftPass, {&from, &into}, shiftBy({0, 0}));
            LV_TRY(pass(blurRows, {&from, &temporary}, blurBy(b)));
            return pass(blurColumns, {&temporary, &into}, blurBy(b));
        };

        LV_TRY(pass(alphaPass, {&pixels, &shape}, none));
        if (d.stroke) {
            // The cap of 1e6 keeps the reach within 32 bits.
            const auto s = spread(uint32_t(roundedReach(std::min(e.stroke->size, 1e6))), e.stroke->inside);
            LV_TRY(pass(spreadRows, {&shape, &workA}, s));
            LV_TRY(pass(spreadColumns, {&workA, &workB}, s));
            // By now the row result in workA has been used up, so the ring can overwrite it. It
            // stays there until the compose pass, and workB is free again.
            LV_TRY(pass(ringPass, {&shape, &workB, &workA}, s));
        }
        if (d.shadow) {
            // Has to follow the stroke, which uses workB as scratch; drawn earlier, the shadow
            // would be overwritten.
            LV_TRY(pass(shiftPass, {&shape, &workB}, shiftBy(shadowOffset(e.shadow->angle, e.shadow->distance))));
            const Blur b = blurOf(e.shadow->blur);
            // Source and target may be the same buffer because the row pass writes to the
            // temporary first. The check avoids copying the buffer onto itself when there is no
            // blur.
            if (b.blurs) LV_TRY(blurred(workB, workB, b));
        }
        if (d.innerShadow) {
            LV_TRY(pass(shiftPass, {&shape, &moved},
                        shiftBy(shadowOffset(e.innerShadow->angle, e.innerShadow->distance))));
            const Blur b = blurOf(e.innerShadow->blur);
            if (b.blurs) LV_TRY(blurred(moved, moved, b));
            // The result goes into a buffer of its own, since the inner glow below writes over the
            // moved shape.
            LV_TRY(pass(insidePass, {&shape, &moved, &inner}, none));
        }
        if (d.outerGlow) LV_TRY(blurred(shape, glow, blurOf(e.outerGlow->size)));
        if (d.innerGlow) {
            // Blurs the shape where it stands, with no shift, and then goes through the same
            // inside pass as the inner shadow.
            LV_TRY(blurred(shape, moved, blurOf(e.innerGlow->size)));
            LV_TRY(pass(insidePass, {&shape, &moved, &innerGlow}, none));
        }
        const auto colour = [](const gpu::GpuProgram& p, const char* name, bool drawn, const auto& effect) {
            if (drawn)
                p.setVec4(name, float(std::clamp(effect.red, 0.0, 1.0)), float(std::clamp(effect.green, 0.0, 1.0)),
                          float(std::clamp(effect.blue, 0.0, 1.0)), float(std::clamp(effect.opacity, 0.0, 1.0)));
            else
                p.setVec4(name, 0, 0, 0, 0);
        };
        // workA now holds the stroke's ring and workB the shadow; either one holds nothing of use
        // if its effect is not drawn, which the flags below tell the shader.
        LV_TRY(pass(composePass, {&pixels, &workA, &workB, &result, &inner, &shape, &glow, &innerGlow},
                    [&](const gpu::GpuProgram& p) {
                        // The effect is dereferenced only if it is drawn, as it may be absent.
                        // Zeros are set otherwise, because a program keeps a uniform's last value
                        // and an earlier frame's colour would remain.
                        if (d.stroke) colour(p, "strokeColor", true, *e.stroke);
                        else p.setVec4("strokeColor", 0, 0, 0, 0);
                        if (d.shadow) colour(p, "shadowColor", true, *e.shadow);
                        else p.setVec4("shadowColor", 0, 0, 0, 0);
                        if (d.overlay) colour(p, "overlayColor", true, *e.colorOverlay);
                        else p.setVec4("overlayColor", 0, 0, 0, 0);
                        if (d.innerShadow) colour(p, "innerColor", true, *e.innerShadow);
                        else p.setVec4("innerColor", 0, 0, 0, 0);
                        if (d.outerGlow) colour(p, "glowColor", true, *e.outerGlow);
                        else p.setVec4("glowColor", 0, 0, 0, 0);
                        if (d.innerGlow) colour(p, "innerGlowColor", true, *e.innerGlow);
                        else p.setVec4("innerGlowColor", 0, 0, 0, 0);
                        // The second flag is the stroke's side: an inside stroke with a drop
                        // shadow and no inner shadow sends 1, 1, 1, 0.
                        setUvec4(p, "flags", d.stroke, d.stroke && e.stroke->inside, d.shadow, d.innerShadow);
                        setUvec4(p, "more", d.overlay, d.outerGlow, d.innerGlow, 0);
                    }));
        LV_TRY(result.readBack(words.data(), bytes));
        auto frame = gfx::Bitmap::makeUninitialized(W, H, gfx::PixelFormat::rgba8Premultiplied);
        if (!frame) return unexpected(GpuError{GpuError::Kind::overLimit, "no memory for the effects frame"});
        // The bitmap starts uninitialized, so every row has to be filled; copying by row allows
        // for a row stride that differs from the packed words.
        for (int64_t y = 0; y < H; ++y) std::memcpy(frame->row(int(y)), words.data() + y * W, size_t(W) * 4);
        auto image = std::move(*frame).intoImage();
        made = std::move(image);
        return {};
    });
    // Device errors are passed on with their kind, so a caller can tell a frame over a limit from
    // other failures.
    if (!ran) return unexpected(ran.error());
    return made;
}

} // namespace lv::gpukernels
