#include "render/gpu/GpuBlur.h"

#include "kernels/blur/GaussianBlur.h"
#include "kernels/blur/MotionBlur.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuRenderer.h"
#include "platform/gpu/GpuTexture.h"

#include <QOpenGLFunctions_4_3_Core>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace lv {

using gpu::GpuError;

namespace {

constexpr const char* blurShader = "image/blur.comp";

gfx::IntRect grownBy(const gfx::IntRect& r, int64_t m) { return {r.x - m, r.y - m, r.width + 2 * m, r.height + 2 * m}; }

gfx::IntRect unionOf(const gfx::IntRect& a, const gfx::IntRect& b)
{
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const int64_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// A table of floats as a one-row texture (weights, or taps of four floats).
Expected<gpu::GpuTexture, GpuError> tableTexture(gpu::GpuRenderer& renderer, const std::vector<float>& values,
                                                 gpu::TextureFormat format)
{
    const int per = format == gpu::TextureFormat::r32F ? 1 : 4;
    const auto width = int64_t(values.size()) / per;
    gpu::GpuTexture table = LV_TRY(gpu::GpuTexture::create(renderer.context(), std::max<int64_t>(width, 1), 1, format));
    if (width > 0) LV_TRY(table.upload(values.data(), width * per * int64_t(sizeof(float))));
    return table;
}

// One dispatch of the blur program writing `size` texels of `result`.
Expected<void, GpuError> dispatch(gpu::GpuRenderer& renderer, int pass, const gpu::GpuTexture& source,
                                  const gpu::GpuTexture& weights, int reach, float centre, int64_t offsetX,
                                  int64_t offsetY, int64_t width, int64_t height, const gpu::GpuTexture& result)
{
    const gpu::GpuProgram* program =
        LV_TRY(renderer.computeProgram(blurShader, "#define BLUR_PASS " + std::to_string(pass) + "\n"));
    LV_TRY(program->use());
    program->setInt("source", 0);
    program->setInt("weights", 1);
    program->setInt("reach", reach);
    program->setFloat("centreWeight", centre);
    auto& gl = renderer.context()->gl();
    const GLint location = gl.glGetUniformLocation(program->id(), "offset");
    gl.glUniform2i(location, GLint(offsetX), GLint(offsetY));
    gl.glUniform2i(gl.glGetUniformLocation(program->id(), "size"), GLint(width), GLint(height));
    source.bindForSampling(0);
    weights.bindForSampling(1);
    result.bindAsImage(0, false, true);
    auto ran = program->dispatch(width, height);
    gl.glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    gl.glActiveTexture(GL_TEXTURE1);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
    return ran;
}

class GaussianPass final : public gpu::GpuNeighbourhoodPass {
public:
    GaussianPass(std::vector<float> weights, const gfx::IntRect& limit) : weights_(std::move(weights)), limit_(limit) {}

    gfx::IntRect inputRegion(const gfx::IntRect& region) const override
    {
        return blurInputRegion(region, double(weights_.size() - 1), limit_);
    }

    Expected<void, GpuError> run(gpu::GpuRenderer& renderer, const gpu::GpuTexture& input, const gfx::IntRect& around,
                                 gpu::GpuTexture& target, const gfx::IntRect& region) const override
    {
        const int reach = int(weights_.size() - 1);
        const gpu::GpuTexture weights = LV_TRY(tableTexture(renderer, weights_, gpu::TextureFormat::r32F));
        // The rows of the whole input height under the region's columns, in
        // floats as the processor keeps them between its two passes.
        const gpu::GpuTexture rows =
            LV_TRY(gpu::GpuTexture::create(renderer.context(), region.width, around.height, gpu::TextureFormat::rgba32F));
        LV_TRY(dispatch(renderer, 0, input, weights, reach, 0, region.x - around.x, 0, region.width, around.height, rows));
        return dispatch(renderer, 1, rows, weights, reach, 0, 0, region.y - around.y, region.width, region.height,
                        target);
    }

private:
    std::vector<float> weights_;
    gfx::IntRect limit_;
};

class MotionPass final : public gpu::GpuNeighbourhoodPass {
public:
    MotionPass(kernels::MotionBlurTaps taps, const gfx::IntRect& limit) : taps_(std::move(taps)), limit_(limit)
    {
        for (const auto& p : taps_.pairs) reach_ = std::max({reach_, std::abs(p.dx), std::abs(p.dy)});
    }

    gfx::IntRect inputRegion(const gfx::IntRect& region) const override
    {
        return blurInputRegion(region, double(reach_), limit_);
    }

    Expected<void, GpuError> run(gpu::GpuRenderer& renderer, const gpu::GpuTexture& input, const gfx::IntRect& around,
                                 gpu::GpuTexture& target, const gfx::IntRect& region) const override
    {
        std::vector<float> table;
        table.reserve(taps_.pairs.size() * 4);
        for (const auto& p : taps_.pairs) table.insert(table.end(), {float(p.dx), float(p.dy), p.w, 0.f});
        const gpu::GpuTexture taps = LV_TRY(tableTexture(renderer, table, gpu::TextureFormat::rgba32F));
        return dispatch(renderer, 2, input, taps, int(taps_.pairs.size()), taps_.centre, region.x - around.x,
                        region.y - around.y, region.width, region.height, target);
    }

private:
    kernels::MotionBlurTaps taps_;
    gfx::IntRect limit_;
    int64_t reach_ = 0;
};

} // namespace

gfx::IntRect blurInputRegion(const gfx::IntRect& region, double margin, const gfx::IntRect& limit)
{
    const gfx::IntRect within = unionOf(limit, region);
    const double most = std::max(16.0 * 1024 * 1024, 4 * double(region.width) * double(region.height));
    if (!std::isfinite(margin) || margin < 0) margin = 0;
    auto m = int64_t(std::ceil(std::min(margin, 1e12)));
    gfx::IntRect grown = grownBy(region, m).intersection(within);
    while (m >= 1 && double(grown.width) * double(grown.height) > most) {
        m /= 2;
        grown = grownBy(region, m).intersection(within);
    }
    return grown;
}

std::shared_ptr<const gpu::GpuNeighbourhoodPass> gaussianBlurPass(double sigma, const gfx::IntRect& limit)
{
    std::vector<float> weights = kernels::gaussianHalfKernel(sigma);
    if (weights.size() < 2) return nullptr;
    return std::make_shared<GaussianPass>(std::move(weights), limit);
}

std::shared_ptr<const gpu::GpuNeighbourhoodPass> motionBlurPass(double sigma, double angleDegrees,
                                                                const gfx::IntRect& limit)
{
    kernels::MotionBlurTaps taps = kernels::motionBlurTaps(sigma, angleDegrees);
    if (taps.pairs.empty()) return nullptr;
    return std::make_shared<MotionPass>(std::move(taps), limit);
}

} // namespace lv
