#include "gpukernels/GpuBrushCoverage.h"

#include "gpukernels/KernelDevice.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuProgram.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace lv::gpukernels {

namespace {

struct Tile final : BrushCoverageProvider::TileState {
    int width = 0, height = 0;
    std::vector<float> settled; // optical density (soft tips) or coverage (hard tips)
};

constexpr std::string_view kernelName = "brush_coverage.comp";

} // namespace

bool GpuBrushCoverage::isAvailable()
{
    return static_cast<bool>(KernelDevice::shared().run([](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
        LV_TRY(KernelDevice::shared().program(kernelName, ""));
        return {};
    }));
}

Expected<std::unique_ptr<BrushCoverageProvider::TileState>, PaintError> GpuBrushCoverage::makeTile(int width, int height)
{
    if (width < 1 || height < 1 || int64_t(width) * height > (int64_t(1) << 28)) return unexpected(PaintError::tooLarge());
    auto tile = std::make_unique<Tile>();
    tile->width = width;
    tile->height = height;
    try {
        tile->settled.assign(size_t(width) * size_t(height), 0.0f);
    } catch (const std::bad_alloc&) {
        return unexpected(PaintError::tooLarge());
    }
    return std::unique_ptr<TileState>(std::move(tile));
}

Expected<void, PaintError> GpuBrushCoverage::render(std::span<const Job> jobs, std::span<const PathSegment> permanent,
                                                    std::span<const PathSegment> tail, const Run& run)
{
    if (jobs.empty()) return {};
    if (permanent.size() + tail.size() > std::numeric_limits<uint32_t>::max()) return unexpected(PaintError::render());
    std::vector<float> segments;
    segments.reserve((permanent.size() + tail.size()) * 4 + 4);
    for (const auto list : {permanent, tail})
        for (const PathSegment& s : list) segments.insert(segments.end(), {s.x0, s.y0, s.x1, s.y1});
    if (segments.empty()) segments.assign(4, 0.0f); // one zero segment; the counts stay 0
    const gfx::AffineTransform& m = run.pixelToDocument;
    const float antialias = float(std::max(0.001, std::min(std::hypot(m.a, m.b), std::hypot(m.c, m.d))));
    const float radius = float(run.settings.diameter / 2);
    const float hardness = float(run.settings.hardness);
    std::vector<uint32_t> shown;

    auto ran = KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        const gpu::GpuProgram* program = LV_TRY(KernelDevice::shared().program(kernelName, ""));
        auto segmentBuffer = LV_TRY(StorageBuffer::create(context, int64_t(segments.size() * sizeof(float)), segments.data()));
        LV_TRY(program->use());
        program->setVec4("mapping", float(m.a), float(m.b), float(m.c), float(m.d));
        program->setVec4("canvas", float(run.canvasWidth), float(run.canvasHeight), antialias, float(run.spacing));
        segmentBuffer.bind(3);
        for (const Job& job : jobs) {
            auto* tile = static_cast<Tile*>(job.state);
            if (!tile || tile->width != job.tile.width || tile->height != job.tile.height ||
                job.coverage.width != uint64_t(tile->width) || job.coverage.height != uint64_t(tile->height))
                return unexpected(gpu::GpuError{gpu::GpuError::Kind::badArgument, "a coverage tile of another size"});
            const int64_t n = int64_t(tile->width) * tile->height;
            auto settled = LV_TRY(StorageBuffer::create(context, n * 4, tile->settled.data()));
            auto preview = LV_TRY(StorageBuffer::create(context, n * 4));
            const double ox = double(job.tile.x), oy = double(job.tile.y);
            program->setVec4("geometry", float(m.a * ox + m.c * oy + m.tx), float(m.b * ox + m.d * oy + m.ty), radius,
                             hardness);
            setUvec4(*program, "counts", uint32_t(tile->width), uint32_t(tile->height), uint32_t(permanent.size()),
                     uint32_t(permanent.size() + tail.size()));
            settled.bind(0);
            preview.bind(1);
            LV_TRY(program->dispatch(tile->width, tile->height));
            storageBarrier(context);
            shown.resize(size_t(n));
            LV_TRY(settled.readBack(tile->settled.data(), n * 4));
            LV_TRY(preview.readBack(shown.data(), n * 4));
            for (int y = 0; y < tile->height; ++y) {
                uint8_t* row = job.coverage.row(uint64_t(y));
                const uint32_t* values = shown.data() + size_t(y) * size_t(tile->width);
                for (int x = 0; x < tile->width; ++x) row[x] = uint8_t(values[x]);
            }
        }
        return {};
    });
    if (!ran) return unexpected(PaintError::render());
    return {};
}

GpuBrushCoverage& gpuBrushCoverage()
{
    static GpuBrushCoverage provider;
    return provider;
}

} // namespace lv::gpukernels
