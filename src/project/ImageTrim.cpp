#include "project/ImageTrim.h"

#include "kernels/buffers/BufferKernels.h"
#include "project/CanvasResizer.h"

#include <algorithm>
#include <cstdlib>

namespace lv {

namespace {

constexpr std::array<std::string_view, 3> basisNames = {"Transparent Pixels", "Top Left Pixel Color",
                                                        "Bottom Right Pixel Color"};

struct Bounds {
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0; // max exclusive
};

bool matches(const uint8_t* pixel, const uint8_t* reference, int tolerance)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(pixel[c]) - int(reference[c])) > tolerance) return false;
    return true;
}

std::optional<Bounds> colourBounds(const gfx::PixelView& p, const uint8_t* reference, int tolerance)
{
    std::optional<Bounds> found;
    const int width = static_cast<int>(p.width), height = static_cast<int>(p.height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = p.row(y);
        int first = 0;
        while (first < width && matches(row + 4 * first, reference, tolerance)) ++first;
        if (first == width) continue; // background row
        int last = width - 1;
        while (last > first && matches(row + 4 * last, reference, tolerance)) --last;
        if (!found) found = Bounds{first, y, last + 1, y + 1};
        found->minX = std::min<int64_t>(found->minX, first);
        found->maxX = std::max<int64_t>(found->maxX, last + 1);
        found->maxY = y + 1;
    }
    return found;
}

} // namespace

std::string_view rawValue(TrimBasedOn basedOn) { return basisNames[static_cast<size_t>(basedOn)]; }

std::optional<gfx::IntRect> ImageTrim::trimmedRect(const gfx::Image& picture, const TrimOptions& options)
{
    if (!(options.top || options.bottom || options.left || options.right)) return std::nullopt;
    if (picture.width() < 1 || picture.height() < 1 || picture.isGray()) return std::nullopt;
    const auto pixels = picture.tryPixels();
    if (!pixels) return std::nullopt;
    const gfx::PixelView& p = *pixels;
    std::optional<Bounds> bounds;
    if (options.basedOn == TrimBasedOn::transparentPixels) {
        const kernels::PixelBounds b =
            kernels::opaquePixelBounds(p);
        if (b.maxX < 1) return std::nullopt;
        bounds = Bounds{int64_t(b.minX), int64_t(b.minY), int64_t(b.maxX), int64_t(b.maxY)};
    } else {
        const bool topLeft = options.basedOn == TrimBasedOn::topLeftPixelColor;
        uint8_t reference[4];
        std::copy_n(topLeft ? p.row(0) : p.row(p.height - 1) + 4 * size_t(p.width - 1), 4, reference);
        bounds = colourBounds(p, reference, options.tolerance);
        if (!bounds) return std::nullopt;
    }
    const int64_t x = options.left ? bounds->minX : 0;
    const int64_t y = options.top ? bounds->minY : 0;
    const int64_t right = options.right ? bounds->maxX : p.width;
    const int64_t bottom = options.bottom ? bounds->maxY : p.height;
    if (right <= x || bottom <= y) return std::nullopt;
    return gfx::IntRect{x, y, right - x, bottom - y};
}

Expected<std::optional<ProjectSnapshot>, DocumentOperationError>
ImageTrim::trimmed(const ProjectSnapshot& snapshot, const gfx::Image& flattened, const TrimOptions& options)
{
    const auto rect = trimmedRect(flattened, options);
    if (!rect) return std::optional<ProjectSnapshot>();
    if (rect->x == 0 && rect->y == 0 && rect->width == snapshot.manifest.width && rect->height == snapshot.manifest.height)
        return std::optional<ProjectSnapshot>(snapshot);
    CanvasSizeOptions cut;
    cut.width = rect->width;
    cut.height = rect->height;
    cut.anchor = 4;
    cut.contentOffset = gfx::Point{-double(rect->x), -double(rect->y)};
    auto resized = CanvasResizer::resize(snapshot, cut);
    if (!resized) return unexpected(std::move(resized).error());
    return std::optional<ProjectSnapshot>(std::move(*resized));
}

} // namespace lv
