/*
 * Runs one compute shader, noise.comp, as two kernels chosen by a define: 0 for noise and 1 for
 * film grain. There are two routes to it. The in-place functions pack the caller's pixels into a
 * storage buffer, dispatch, and copy the result back; the pass classes bind a region's texture and
 * let the shader write it directly. Both routes derive the same uniforms from the settings, so a
 * change to a formula in one has to be made in the other, or the two will draw different patterns.
 * They differ in placement: the in-place route reads the settings' origins, while the passes work
 * the place out from the transform and region.
 */
#include "gpukernels/GpuNoise.h"

#include "gpukernels/KernelDevice.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuProgram.h"
#include "platform/gpu/GpuRenderer.h"
#include "platform/gpu/GpuTexture.h"

#include <QOpenGLFunctions_4_3_Core>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace lv::gpukernels {

namespace {

// The pixels as words (red in the lowest byte) through one storage buffer.
template <class SetUniforms>
bool runInPlace(gfx::MutablePixelView pixels, std::string_view defines, SetUniforms setUniforms)
{
    // Empty views stop here, which also keeps the width that the next check divides by above zero.
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || pixels.isEmpty()) return false;
    const int64_t w = int64_t(pixels.width), h = int64_t(pixels.height);
    // The width is tested first, and dividing instead of multiplying keeps the size check from
    // overflowing. A width of 16384 takes 65536 bytes a row, so up to 32768 rows pass.
    if (w > 0x7fffffff / 4 || h > (int64_t(1) << 31) / (4 * w)) return false; // beyond one storage buffer's reach
    std::vector<uint32_t> words;
    try {
        words.resize(size_t(w * h));
    } catch (const std::bad_alloc&) {
        return false; // the processor kernel works in place without a copy
    }
    // Rows are copied one at a time because the view's rows may be further apart than their
    // pixels, while the buffer holds them packed.
    for (int64_t y = 0; y < h; ++y) std::memcpy(words.data() + y * w, pixels.row(uint64_t(y)), size_t(w) * 4);
    auto ran = KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        const gpu::GpuProgram* program = LV_TRY(KernelDevice::shared().program("noise.comp", defines));
        auto buffer = LV_TRY(StorageBuffer::create(context, w * h * 4, words.data()));
        LV_TRY(program->use());
        setUvec2(*program, "size", uint32_t(w), uint32_t(h));
        setUniforms(*program);
        buffer.bind(0);
        LV_TRY(program->dispatch(w, h));
        // The shader's writes have to be made visible before the buffer is read back.
        storageBarrier(context);
        return buffer.readBack(words.data(), w * h * 4);
    });
    // The caller's pixels are first written after this test. A failure at any earlier step has
    // touched the packed copy alone, which is what lets the processor kernel start from the
    // untouched picture.
    if (!ran) return false;
    for (int64_t y = 0; y < h; ++y) std::memcpy(pixels.row(uint64_t(y)), words.data() + y * w, size_t(w) * 4);
    return true;
}

uint32_t mix32(uint32_t x) { return kernels::noiseMix(x); }

// The kernel over a region's texture in place, its bytes bound as words.
template <class SetUniforms>
Expected<void, gpu::GpuError> runOnTexture(gpu::GpuRenderer& renderer, gpu::GpuTexture& pixels,
                                           const std::string& defines, SetUniforms setUniforms)
{
    // The extra define selects the image form of the shader; the in-place route compiles the same
    // source without it.
    const gpu::GpuProgram* program =
        LV_TRY(renderer.computeProgram("noise.comp", "#define NOISE_ON_IMAGE 1\n" + defines));
    LV_TRY(program->use());
    setUvec2(*program, "size", uint32_t(pixels.width()), uint32_t(pixels.height()));
    setUniforms(*program);
    auto& gl = renderer.context()->gl();
    // R32UI presents a texel's four bytes as one word, the same form the storage buffer gives.
    // This needs a texture format of 32 bits per texel.
    gl.glBindImageTexture(0, pixels.id(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    // The result is held rather than returned at once, so that the image unit is released even
    // when the dispatch fails.
    auto ran = program->dispatch(pixels.width(), pixels.height());
    gl.glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    return ran;
}

class NoisePass final : public gpu::GpuKernelPass {
public:
    NoisePass(const kernels::NoiseSettings& s, const gfx::AffineTransform& m) : s_(s), m_(m) {}
    // The corner is ⌊region.x − tx⌋, and likewise for y, so neighbouring regions of one document
    // continue the same field. With tx = 100 and region.x = 130 the corner is 30.
    Expected<void, gpu::GpuError> run(gpu::GpuRenderer& renderer, gpu::GpuTexture& pixels,
                                      const gfx::IntRect& region) const override
    {
        // The region's first pixel in the field: its place from the document's origin, whole.
        const int32_t x = noiseCornerOf(m_.tx - double(region.x)), y = noiseCornerOf(m_.ty - double(region.y));
        return runOnTexture(renderer, pixels, "#define NOISE_KERNEL 0\n", [&](const gpu::GpuProgram& program) {
            // An amount of 20 gives a spread of 25.5 levels.
            program.setFloat("spread", s_.amount / 100.0f * 127.5f);
            setUint(program, "gaussian", s_.gaussian ? 1 : 0);
            setUint(program, "monochromatic", s_.monochromatic ? 1 : 0);
            setUint(program, "seed", s_.seed);
            // A negative corner wraps: −1 is sent as 4294967295.
            setUvec2(program, "corner", uint32_t(x), uint32_t(y));
        });
    }

private:
    kernels::NoiseSettings s_;
    gfx::AffineTransform m_;
};

class GrainPass final : public gpu::GpuKernelPass {
public:
    GrainPass(const kernels::FilmGrainSettings& s, const gfx::AffineTransform& m) : s_(s), m_(m) {}
    Expected<void, gpu::GpuError> run(gpu::GpuRenderer& renderer, gpu::GpuTexture& pixels,
                                      const gfx::IntRect& region) const override
    {
        const auto toDocument = m_.inverted();
        if (!toDocument) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "a degenerate placement"));
        // The document point under the region's first pixel, which ties the grain to the document
        // and not to the region.
        const gfx::Point origin = toDocument->apply(gfx::Point{double(region.x), double(region.y)});
        // Document units per output pixel, taken from the inverse: a placement that halves the
        // document gives a scale of 2.
        const double scale = std::hypot(toDocument->a, toDocument->b);
        // The comparisons are negated so that NaN is caught as well. The empty result counts as
        // success and leaves the texture as it was.
        if (!(s_.amount > 0) || !(scale > 0) || !std::isfinite(s_.amount) || !std::isfinite(scale) ||
            !std::isfinite(s_.size) || !std::isfinite(s_.roughness) || !std::isfinite(origin.x) || !std::isfinite(origin.y))
            return {};
        const double amount = s_.amount > 100 ? 1.0 : s_.amount / 100.0;
        const double cell = s_.size > 0 ? s_.size : 1.0;
        const float rough = float(s_.roughness < 0 ? 0.0 : (s_.roughness > 100 ? 1.0 : s_.roughness / 100.0));
        return runOnTexture(renderer, pixels, "#define NOISE_KERNEL 1\n", [&](const gpu::GpuProgram& program) {
            // An amount of 50 gives 0.5 × 0.35 × 255 = 44.625 levels; amounts above 100 are held
            // at 100.
            program.setFloat("strength", float(amount) * 0.35f * 255.0f);
            program.setFloat("roughness", rough);
            // The first cell is 0.35 of the second but at least 0.5: size 4 gives 1.4 and 4, while
            // size 1 gives 0.5 and 1.
            setDvec2(program, "cells", std::max(0.35 * cell, 0.5), cell);
            // Two hash seeds come from the one setting, the first scrambled, so that one seed
            // number still fixes the whole pattern.
            setUvec2(program, "mixing", mix32(s_.seed ^ 0xa511e9b3u), s_.seed);
            setDvec2(program, "origin", origin.x, origin.y);
            setDouble(program, "scale", scale);
        });
    }

private:
    kernels::FilmGrainSettings s_;
    gfx::AffineTransform m_;
};

} // namespace

std::shared_ptr<const gpu::GpuKernelPass> noisePass(const kernels::NoiseSettings& settings,
                                                    const gfx::AffineTransform& documentToOutput)
{
    return std::make_shared<NoisePass>(settings, documentToOutput);
}

std::shared_ptr<const gpu::GpuKernelPass> grainPass(const kernels::FilmGrainSettings& settings,
                                                    const gfx::AffineTransform& documentToOutput)
{
    return std::make_shared<GrainPass>(settings, documentToOutput);
}

bool addNoise(gfx::MutablePixelView pixels, const kernels::NoiseSettings& s)
{
    return runInPlace(pixels, "#define NOISE_KERNEL 0\n", [&](const gpu::GpuProgram& program) {
        program.setFloat("spread", s.amount / 100.0f * 127.5f);
        setUint(program, "gaussian", s.gaussian ? 1 : 0);
        setUint(program, "monochromatic", s.monochromatic ? 1 : 0);
        setUint(program, "seed", s.seed);
        setUvec2(program, "corner", uint32_t(s.originX), uint32_t(s.originY));
    });
}

bool addFilmGrain(gfx::MutablePixelView pixels, const kernels::FilmGrainSettings& s)
{
    // The processor kernel's own checks: a grain it would not draw is done.
    if (!(s.amount > 0) || !(s.scale > 0) || !std::isfinite(s.amount) || !std::isfinite(s.scale) ||
        !std::isfinite(s.size) || !std::isfinite(s.roughness) || !std::isfinite(s.originX) || !std::isfinite(s.originY))
        return false;
    const double amount = s.amount > 100 ? 1.0 : s.amount / 100.0;
    const double cell = s.size > 0 ? s.size : 1.0;
    const float rough = float(s.roughness < 0 ? 0.0 : (s.roughness > 100 ? 1.0 : s.roughness / 100.0));
    return runInPlace(pixels, "#define NOISE_KERNEL 1\n", [&](const gpu::GpuProgram& program) {
        program.setFloat("strength", float(amount) * 0.35f * 255.0f);
        program.setFloat("roughness", rough);
        setDvec2(program, "cells", std::max(0.35 * cell, 0.5), cell);
        setUvec2(program, "mixing", mix32(s.seed ^ 0xa511e9b3u), s.seed);
        setDvec2(program, "origin", s.originX, s.originY);
        setDouble(program, "scale", s.scale);
    });
}

int32_t noiseCornerOf(double translation)
{
    const double whole = std::floor(-translation);
    // Converting a double outside the 64-bit range to an integer is undefined, so such values,
    // infinities and NaN leave before the cast.
    if (!(std::isfinite(whole) && std::fabs(whole) < 0x1p63)) return 0;
    // Going through the unsigned type keeps the low 32 bits: 3,000,000,000 becomes −1,294,967,296.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(whole)));
}

} // namespace lv::gpukernels
