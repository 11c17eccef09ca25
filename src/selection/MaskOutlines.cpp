#include "selection/MaskOutlines.h"

#include "kernels/masks/OutlineTracing.h"
#include "model/SelectionGeometry.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/RowRegions.h"

#include <new>
#include <vector>

namespace lv {

namespace {

MaskOutlineError failure(MaskOutlineError::Code code)
{
    switch (code) {
    case MaskOutlineError::Code::tooDetailed: return {code, tooDetailedSelectionMessage};
    case MaskOutlineError::Code::memory: return {code, selectionMemoryMessage};
    case MaskOutlineError::Code::render: break;
    }
    return {MaskOutlineError::Code::render, gfx::renderFailedMessage};
}

} // namespace

namespace {

// The traced outline as a path of closed polygons.
Expected<std::optional<gfx::Path>, MaskOutlineError> tracedPath(std::span<const uint8_t> mask, int64_t width, int64_t height,
                                                                kernels::OutlineLimits limits,
                                                                const MaskOutlineError& tooDetailed)
{
    kernels::MaskOutlines outlines;
    switch (kernels::traceMaskOutlines(mask.data(), uint64_t(width), uint64_t(height), outlines, limits)) {
    case kernels::OutlineStatus::ok: break;
    case kernels::OutlineStatus::tooDetailed: return unexpected(tooDetailed);
    case kernels::OutlineStatus::memory: return unexpected(failure(MaskOutlineError::Code::memory));
    }
    if (outlines.counts.empty()) return std::optional<gfx::Path>();
    try {
        gfx::Path path;
        path.reserve(outlines.points.size() + outlines.counts.size());
        size_t next = 0;
        for (const int32_t count : outlines.counts) {
            for (int32_t i = 0; i < count; ++i, ++next) {
                const gfx::Point p{double(outlines.points[next].x), double(outlines.points[next].y)};
                if (i == 0) path.moveTo(p);
                else path.lineTo(p);
            }
            path.closeSubpath();
        }
        return std::optional<gfx::Path>(std::move(path));
    } catch (const std::bad_alloc&) {
        return unexpected(failure(MaskOutlineError::Code::memory));
    }
}

} // namespace

Expected<std::optional<gfx::Path>, MaskOutlineError> maskOutlinePath(std::span<const uint8_t> mask, int64_t width,
                                                                     int64_t height)
{
    if (width <= 0 || height <= 0) return std::optional<gfx::Path>();
    if (static_cast<uint64_t>(width) > mask.size() / static_cast<uint64_t>(height) ||
        mask.size() != static_cast<uint64_t>(width) * static_cast<uint64_t>(height))
        return std::optional<gfx::Path>();
    return tracedPath(mask, width, height, kernels::OutlineLimits{}, failure(MaskOutlineError::Code::tooDetailed));
}

Expected<std::optional<gfx::Path>, MaskOutlineError> thresholdOutlinePath(const gfx::Image& image, ThresholdRule rule)
{
    const int64_t width = image.width(), height = image.height();
    if (width < 1 || height < 1) return std::optional<gfx::Path>();
    const auto pixels = image.tryPixels();
    if (!pixels) return unexpected(failure(MaskOutlineError::Code::render));
    std::vector<uint8_t> mask;
    try {
        mask.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return unexpected(failure(MaskOutlineError::Code::memory));
    }
    const bool colour = pixels->format != gfx::PixelFormat::gray8;
    const uint8_t on = rule.dark ? 0 : 255, off = rule.dark ? 255 : 0;
    gfx::forEachRowRegion(uint64_t(width), uint64_t(height), gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        for (uint64_t y = region.first; y < region.end; ++y) {
            const uint8_t* row = pixels->row(static_cast<int>(y));
            uint8_t* out = mask.data() + y * uint64_t(width);
            for (int64_t x = 0; x < width; ++x) {
                const uint8_t* p = row + (colour ? 4 * x : x);
                const uint8_t sample = !colour ? (rule.alpha ? 255 : p[0])
                                               : (rule.alpha ? p[3] : gfx::luminance709(uint32_t{p[0]}, uint32_t{p[1]}, uint32_t{p[2]}));
                out[x] = sample >= 128 ? on : off;
            }
        }
    });
    return tracedPath(mask, width, height, kernels::OutlineLimits{.edges = INT64_MAX, .points = int64_t(maxOutlinePoints)},
                      MaskOutlineError{MaskOutlineError::Code::tooDetailed, outlineTooDetailedMessage});
}

} // namespace lv
