#include "selection/MaskOutlines.h"

#include "kernels/masks/OutlineTracing.h"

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

Expected<std::optional<gfx::Path>, MaskOutlineError> maskOutlinePath(std::span<const uint8_t> mask, int64_t width,
                                                                     int64_t height)
{
    if (width <= 0 || height <= 0) return std::optional<gfx::Path>();
    if (static_cast<uint64_t>(width) > mask.size() / static_cast<uint64_t>(height) ||
        mask.size() != static_cast<uint64_t>(width) * static_cast<uint64_t>(height))
        return std::optional<gfx::Path>();
    kernels::MaskOutlines outlines;
    switch (kernels::traceMaskOutlines(mask.data(), uint64_t(width), uint64_t(height), outlines)) {
    case kernels::OutlineStatus::ok: break;
    case kernels::OutlineStatus::tooDetailed: return unexpected(failure(MaskOutlineError::Code::tooDetailed));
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

Expected<std::optional<gfx::Path>, MaskOutlineError> thresholdOutlinePath(const gfx::Image& image, ThresholdRule rule)
{
    const int64_t width = image.width(), height = image.height();
    if (width < 1 || height < 1) return std::optional<gfx::Path>();
    const auto pixels = image.tryPixels();
    if (!pixels) return unexpected(failure(MaskOutlineError::Code::render));
    // The sample of a colour pixel is its alpha; a gray image has only gray.
    const bool colour = image.format() != gfx::PixelFormat::gray8;
    if (!colour && rule.alpha) return unexpected(failure(MaskOutlineError::Code::render));
    std::vector<uint8_t> mask;
    try {
        mask.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return unexpected(failure(MaskOutlineError::Code::memory));
    }
    const int step = colour ? 4 : 1;
    const int offset = colour ? 3 : 0;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels->row(static_cast<int>(y));
        uint8_t* out = mask.data() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            const bool above = row[x * step + offset] >= 128;
            out[x] = above != rule.dark ? 255 : 0;
        }
    }
    return maskOutlinePath(mask, width, height);
}

} // namespace lv
