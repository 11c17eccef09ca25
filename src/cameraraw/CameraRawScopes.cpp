#include "cameraraw/CameraRawScopes.h"

#include "kernels/color/LookupKernels.h"
#include "kernels/color/ToneKernels.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace lv {

namespace {

gfx::ImageError renderError() { return {gfx::ImageError::Code::renderFailed, gfx::renderFailedMessage}; }

std::optional<gfx::PixelView> rgbaPixels(const gfx::ImageRef& image)
{
    if (!image || image->width() < 1 || image->height() < 1) return std::nullopt;
    if (image->format() != gfx::PixelFormat::rgba8Premultiplied) return std::nullopt;
    auto px = image->tryPixels();
    if (!px) return std::nullopt;
    return *px;
}

// The vectorscope cell of one unpremultiplied colour, or -1 for a colour too
// dark or too gray to have a hue.
int vectorscopeCell(double r, double g, double b)
{
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    if (mx <= 0.0001 || d <= 0.0001) return -1;
    double h = 0;
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    double f = h / 6;
    if (f < 0) f += 1;
    const double s = d / mx, angle = 2 * std::numbers::pi * f;
    const double x = (s * std::cos(angle) * 0.48 + 0.5) * 64, y = (s * std::sin(angle) * 0.48 + 0.5) * 64;
    const int column = std::clamp(int(x), 0, 63), row = std::clamp(int(y), 0, 63);
    return row * 64 + column;
}

double linearOf(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

} // namespace

std::optional<CameraRawScope> makeCameraRawScope(const gfx::ImageRef& image)
{
    const auto px = rgbaPixels(image);
    if (!px) return std::nullopt;
    CameraRawScope scope;
    kernels::HistogramBins bins{};
    std::mutex merge;
    gfx::forEachRowRegion(*px, gfx::RowWork::perWorker, [&](gfx::PixelView rows, const gfx::RowRegion&) {
        kernels::HistogramBins local{};
        std::array<double, 4096> vector{};
        for (uint64_t y = 0; y < rows.height; ++y) {
            const uint8_t* row = rows.row(y);
            kernels::accumulateHistogram(row, nullptr, rows.width, local);
            for (uint64_t x = 0; x < rows.width; ++x) {
                const uint8_t* p = row + 4 * x;
                if (p[3] == 0) continue;
                const double a = p[3];
                const int cell = vectorscopeCell(std::min(p[0] / a, 1.0), std::min(p[1] / a, 1.0), std::min(p[2] / a, 1.0));
                if (cell >= 0) vector[size_t(cell)] += a / 255;
            }
        }
        const std::lock_guard lock(merge);
        for (size_t i = 0; i < bins.size(); ++i) bins[i] += local[i];
        for (size_t i = 0; i < vector.size(); ++i) scope.vectorscope[i] += vector[i];
    });
    std::copy_n(bins.begin() + 256, 256, scope.red.begin());
    std::copy_n(bins.begin() + 512, 256, scope.green.begin());
    std::copy_n(bins.begin() + 768, 256, scope.blue.begin());
    return scope;
}

Expected<gfx::ImageRef, gfx::ImageError> clippingOverlayImage(const gfx::ImageRef& image, bool shadows, bool highlights)
{
    if (!shadows && !highlights) return image;
    const auto px = rgbaPixels(image);
    if (!px) return unexpected(renderError());
    auto bitmap = gfx::Bitmap::makeUninitialized(image->width(), image->height(), gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) return unexpected(renderError());
    const gfx::MutablePixelView out = bitmap->mutableView();
    gfx::forEachRowRegion(out, gfx::RowWork::light, [&](gfx::MutablePixelView rows, const gfx::RowRegion& region) {
        for (uint64_t y = 0; y < rows.height; ++y) std::copy_n(px->row(region.first + y), 4 * rows.width, rows.row(y));
        kernels::markClippedPixels(rows, shadows, highlights);
    });
    return std::move(*bitmap).intoImage();
}

std::optional<std::array<double, 3>> averageLinearColor(const gfx::ImageRef& image)
{
    const auto px = rgbaPixels(image);
    if (!px) return std::nullopt;
    // One table per alpha would be 65,536 entries; the 256 levels of an
    // opaque pixel cover almost every picture, the rest are computed.
    std::array<double, 256> opaque{};
    for (int i = 0; i < 256; ++i) opaque[size_t(i)] = linearOf(i / 255.0);
    std::array<double, 3> sum{};
    uint64_t count = 0;
    std::mutex merge;
    gfx::forEachRowRegion(*px, gfx::RowWork::perWorker, [&](gfx::PixelView rows, const gfx::RowRegion&) {
        std::array<double, 3> local{};
        uint64_t n = 0;
        for (uint64_t y = 0; y < rows.height; ++y) {
            const uint8_t* row = rows.row(y);
            for (uint64_t x = 0; x < rows.width; ++x) {
                const uint8_t* p = row + 4 * x;
                if (p[3] == 0) continue;
                ++n;
                for (int c = 0; c < 3; ++c)
                    local[size_t(c)] += p[3] == 255 ? opaque[p[c]] : linearOf(std::min(double(p[c]) / p[3], 1.0));
            }
        }
        const std::lock_guard lock(merge);
        for (int c = 0; c < 3; ++c) sum[size_t(c)] += local[size_t(c)];
        count += n;
    });
    if (count == 0) return std::nullopt;
    return std::array<double, 3>{sum[0] / double(count), sum[1] / double(count), sum[2] / double(count)};
}

Expected<CameraRawPreview, gfx::ImageError> renderCameraRawPreview(const CameraRawPreviewRequest& request,
                                                                  const CameraRawRenderCall& render)
{
    CameraRawRenderOptions clean = request.options;
    clean.clipping = kernels::CameraRawClippingMode::none;
    clean.visualizedPoint = -1;
    clean.showsSharpenMask = false;
    gfx::ImageRef cleanImage = LV_TRY(render(clean));
    CameraRawPreview preview;
    preview.scope = makeCameraRawScope(cleanImage).value_or(CameraRawScope{});
    const CameraRawRenderOptions& o = request.options;
    if (o.clipping != kernels::CameraRawClippingMode::none || o.visualizedPoint >= 0 || o.showsSharpenMask)
        preview.display = LV_TRY(render(o));
    else if (request.showsShadowClipping || request.showsHighlightClipping)
        preview.display = LV_TRY(clippingOverlayImage(cleanImage, request.showsShadowClipping, request.showsHighlightClipping));
    else
        preview.display = std::move(cleanImage);
    return preview;
}

} // namespace lv
