/*
 * Works out brush coverage for a stroke's tiles with a compute shader and hands the bytes back to
 * processor memory. A tile starts as a size alone; its first run gives it device buffers, which
 * later runs reuse, so paint carries over from run to run. A run uploads one list of segments,
 * then goes through its jobs in turn: dispatch, barrier, read back, copy into the job's view. Work
 * on the device goes through the shared kernel device, and its errors reach callers as a plain
 * paint error or as false.
 */
#include "gpukernels/GpuBrushCoverage.h"

#include "gpukernels/KernelDevice.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuProgram.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace lv::gpukernels {

namespace {

// Atomic because runs add to it inside the device's work while callers may read it from another
// thread.
std::atomic<int64_t> bytesMoved{0};

constexpr std::string_view kernelName = "brush_coverage.comp";

// The kernel writes four pixels of coverage to a word.
int64_t shownRowBytes(int width) { return (int64_t(width) + 3) / 4 * 4; }

struct Tile final : BrushCoverageProvider::TileState {
    int width = 0, height = 0;
    // On the device, made by the tile's first run: the settled paint
    // (optical density of soft tips, coverage of hard tips) and the coverage
    // shown. Only the device's thread touches them.
    struct Buffers {
        StorageBuffer settled, shown;
    };
    std::optional<Buffers> device;

    ~Tile() override
    {
        // A tile that was never run owns nothing on the device, so it goes without the trip there.
        if (!device) return;
        auto released = KernelDevice::shared().run(
            [this](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
                device.reset();
                return {};
            },
            true);
        if (!released) {
            // The device has stopped and its context went with it (and so
            // did the buffers): nothing is left to delete.
            device->settled.abandon();
            device->shown.abandon();
        }
    }
};

} // namespace

bool GpuBrushCoverage::isAvailable()
{
    // Builds the same program, with the same empty defines, that a run asks for; a failure to
    // reach the device or to build comes back as false.
    return static_cast<bool>(KernelDevice::shared().run([](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
        LV_TRY(KernelDevice::shared().program(kernelName, ""));
        return {};
    }));
}

Expected<std::unique_ptr<BrushCoverageProvider::TileState>, PaintError> GpuBrushCoverage::makeTile(int width, int height)
{
    // The product is taken in 64 bits so that large sides can't overflow. The limit is 2^28
    // pixels: 16384 by 16384 just passes, and its settled paint takes 2^30 bytes.
    if (width < 1 || height < 1 || int64_t(width) * height > (int64_t(1) << 28)) return unexpected(PaintError::tooLarge());
    auto tile = std::make_unique<Tile>();
    tile->width = width;
    tile->height = height;
    return std::unique_ptr<TileState>(std::move(tile));
}

Expected<void, PaintError> GpuBrushCoverage::render(std::span<const Job> jobs, std::span<const PathSegment> permanent,
                                                    std::span<const PathSegment> tail, const Run& run)
{
    if (jobs.empty()) return {};
    // The shader gets both counts as 32-bit numbers, so their sum has to fit as well.
    if (permanent.size() + tail.size() > std::numeric_limits<uint32_t>::max()) return unexpected(PaintError::render());
    std::vector<float> segments;
    segments.reserve((permanent.size() + tail.size()) * 4 + 4);
    // Permanent segments go first and the tail after them; the two counts sent per tile mark the
    // border. With 3 permanent and 2 tail segments the counts are 3 and 5.
    for (const auto list : {permanent, tail})
        for (const PathSegment& s : list) segments.insert(segments.end(), {s.x0, s.y0, s.x1, s.y1});
    if (segments.empty()) segments.assign(4, 0.0f); // one zero segment; the counts stay 0
    const gfx::AffineTransform& m = run.pixelToDocument;
    // The document length of one pixel step along the shorter of the two axes, kept at 0.001 or
    // more. A mapping that scales by 2 and 0.5 gives 0.5.
    const float antialias = float(std::max(0.001, std::min(std::hypot(m.a, m.b), std::hypot(m.c, m.d))));
    const float radius = float(run.settings.diameter / 2);
    const float hardness = float(run.settings.hardness);
    std::vector<uint8_t> shown;

    auto ran = KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        const gpu::GpuProgram* program = LV_TRY(KernelDevice::shared().program(kernelName, ""));
        const int64_t segmentBytes = int64_t(segments.size() * sizeof(float));
        auto segmentBuffer = LV_TRY(StorageBuffer::create(context, segmentBytes, segments.data()));
        bytesMoved += segmentBytes;
        LV_TRY(program->use());
        program->setVec4("mapping", float(m.a), float(m.b), float(m.c), float(m.d));
        program->setVec4("canvas", float(run.canvasWidth), float(run.canvasHeight), antialias, float(run.spacing));
        segmentBuffer.bind(3);
        for (const Job& job : jobs) {
            auto* tile = static_cast<Tile*>(job.state);
            // The copy below writes the tile's width in bytes into each row of the view, so the
            // state, the job's tile and the view must agree in size.
            if (!tile || tile->width != job.tile.width || tile->height != job.tile.height ||
                job.coverage.width != uint64_t(tile->width) || job.coverage.height != uint64_t(tile->height))
                return unexpected(gpu::GpuError{gpu::GpuError::Kind::badArgument, "a coverage tile of another size"});
            const int64_t rowBytes = shownRowBytes(tile->width);
            if (!tile->device) {
                auto settled = LV_TRY(StorageBuffer::create(context, int64_t(tile->width) * tile->height * 4));
                // Paint builds up here over the runs, so it has to start from zero.
                LV_TRY(settled.clear());
                auto shownBuffer = LV_TRY(StorageBuffer::create(context, rowBytes * tile->height));
                // Stored once both buffers exist; if either fails, the tile stays without any and
                // the next run starts over.
                tile->device.emplace(Tile::Buffers{std::move(settled), std::move(shownBuffer)});
            }
            // The tile's corner is mapped in doubles and turned to float last, which keeps
            // precision far from the origin. With a scale of 0.5, a shift of 10 and a corner at
            // 256, it lands at 138.
            const double ox = double(job.tile.x), oy = double(job.tile.y);
            program->setVec4("geometry", float(m.a * ox + m.c * oy + m.tx), float(m.b * ox + m.d * oy + m.ty), radius,
                             hardness);
            setUvec4(*program, "counts", uint32_t(tile->width), uint32_t(tile->height), uint32_t(permanent.size()),
                     uint32_t(permanent.size() + tail.size()));
            tile->device->settled.bind(0);
            tile->device->shown.bind(1);
            // The width is given in words of four pixels: a tile 5 wide has rows of 8 bytes, so 2
            // words.
            LV_TRY(program->dispatch(rowBytes / 4, tile->height));
            // Without the barrier the read back could miss what the shader has just written.
            storageBarrier(context);
            shown.resize(size_t(rowBytes) * size_t(tile->height));
            LV_TRY(tile->device->shown.readBack(shown.data(), int64_t(shown.size())));
            bytesMoved += int64_t(shown.size());
            // Copies row by row because device rows are padded to whole words and the view has a
            // row layout of its own; the padding is left behind.
            for (int y = 0; y < tile->height; ++y)
                std::memcpy(job.coverage.row(uint64_t(y)), shown.data() + size_t(y) * size_t(rowBytes), size_t(tile->width));
        }
        return {};
    });
    if (!ran) return unexpected(PaintError::render());
    return {};
}

GpuBrushCoverage& gpuBrushCoverage()
{
    // One provider can serve all strokes because it has no fields: what lasts between runs sits in
    // the tiles.
    static GpuBrushCoverage provider;
    return provider;
}

int64_t brushCoverageBytesMoved() { return bytesMoved.load(); }

} // namespace lv::gpukernels
