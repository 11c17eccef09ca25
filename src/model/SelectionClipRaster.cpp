#include "model/SelectionClipRaster.h"

#include "platform/base/Parallel.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/PathBounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lv {

namespace {

// Radii of three box blurs whose sequence approximates a Gaussian of
// standard deviation sigma (each box 2r + 1 wide).
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double mIdeal = (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                          (-4.0 * lower - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass over n values with the edges repeated: out[i] is the mean of
// in[i - r ... i + r], indices clamped to the line.
void boxPass(const float* in, float* out, int n, int r)
{
    if (r <= 0) {
        std::copy(in, in + n, out);
        return;
    }
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    const auto at = [&](int i) { return in[std::clamp(i, 0, n - 1)]; };
    float sum = 0;
    for (int k = -r; k <= r; ++k) sum += at(k);
    for (int i = 0; i < n; ++i) {
        out[i] = sum * scale;
        sum += at(i + r + 1) - at(i - r);
    }
}

// Blurs the line in `a` (n values) through the three passes, using `b` as
// scratch; the result ends in `a`.
void blurLine(std::vector<float>& a, std::vector<float>& b, int n, const std::array<int, 3>& radii)
{
    boxPass(a.data(), b.data(), n, radii[0]);
    boxPass(b.data(), a.data(), n, radii[1]);
    boxPass(a.data(), b.data(), n, radii[2]);
    std::copy(b.begin(), b.begin() + n, a.begin());
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

} // namespace

void blurGrayInPlace(gfx::Bitmap& gray, double sigma)
{
    if (!(sigma > 0) || !std::isfinite(sigma) || !gray.isValid()) return;
    const int width = gray.width(), height = gray.height();
    const std::array<int, 3> radii = boxRadii(sigma);
    parallelFor(0, height, 64, [&](int64_t y0, int64_t y1) {
        std::vector<float> a(static_cast<size_t>(width)), b(static_cast<size_t>(width));
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* row = gray.row(static_cast<int>(y));
            for (int x = 0; x < width; ++x) a[static_cast<size_t>(x)] = row[x];
            blurLine(a, b, width, radii);
            for (int x = 0; x < width; ++x) row[x] = toByte(a[static_cast<size_t>(x)]);
        }
    });
    parallelFor(0, width, 64, [&](int64_t x0, int64_t x1) {
        std::vector<float> a(static_cast<size_t>(height)), b(static_cast<size_t>(height));
        for (int64_t x = x0; x < x1; ++x) {
            for (int y = 0; y < height; ++y) a[static_cast<size_t>(y)] = gray.row(y)[x];
            blurLine(a, b, height, radii);
            for (int y = 0; y < height; ++y) gray.row(y)[x] = toByte(a[static_cast<size_t>(y)]);
        }
    });
}

Expected<gfx::ImageRef, gfx::ImageError> renderSelectionCoverage(int64_t width, int64_t height, const gfx::Path& path,
                                                                 bool antialiased, double feather)
{
    auto context = gfx::Context::make(width, height, gfx::PixelFormat::gray8);
    if (!context) return unexpected(context.error());
    context->setShouldAntialias(feather > 0 || antialiased);
    context->setFillColor(gfx::Color::gray(1));
    context->fillPath(path, gfx::FillRule::nonZero);
    if (feather > 0) blurGrayInPlace(context->bitmap(), feather * 0.5);
    return std::move(*context).intoImage();
}

Expected<SelectionClip, gfx::ImageError> selectionClipFromPath(const gfx::Path& path, bool antialiased,
                                                               double canvasWidth, double canvasHeight, double feather)
{
    // A feather that is no number counts as none.
    if (!std::isfinite(feather) || feather < 0) feather = 0;
    const gfx::Rect box = gfx::pathOutlineBounds(path);
    if (path.isEmpty() || box.isEmpty()) return SelectionClip::empty();
    const double grow = std::ceil(2 * feather) + 1;
    const gfx::Rect area = box.insetBy(-grow, -grow).integral().intersection(gfx::Rect(0, 0, canvasWidth, canvasHeight));
    if (area.isNull() || area.width() < 1 || area.height() < 1) return SelectionClip::empty();

    const gfx::IntRect rect{static_cast<int64_t>(area.minX()), static_cast<int64_t>(area.minY()),
                            static_cast<int64_t>(area.width()), static_cast<int64_t>(area.height())};
    const gfx::Path local = path.transformed(gfx::AffineTransform::translation(-area.minX(), -area.minY()));
    auto coverage = renderSelectionCoverage(rect.width, rect.height, local, antialiased, feather);
    if (!coverage) return unexpected(coverage.error());
    return SelectionClip{rect, std::move(*coverage)};
}

} // namespace lv
