#include "adjustments/engine/LevelsRendering.h"

#include "adjustments/engine/SelectionBlend.h"
#include "detail/WorkingBitmap.h"
#include "kernels/color/LookupKernels.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lv {

namespace {

// One range applied to a level (0...255), written step by step as the
// mapping is defined: the divisions and multiplications by 255 are kept.
double mapLevel(double level, const LevelRange& r)
{
    double t = (level / 255 * 255 - r.black) / (r.white - r.black);
    t = std::max(t, 0.0);
    t = std::min(t, 1.0);
    t = std::pow(t, 1 / r.gamma);
    return (r.outputWhite - r.outputBlack) * t + r.outputBlack;
}

} // namespace

LevelRange levelRangeOf(const LevelsSettings& settings, size_t slot)
{
    return slot < settings.ranges.size() ? settings.ranges[slot].clamped() : LevelRange::identity();
}

std::array<float, 768> levelsTables(const LevelsSettings& settings)
{
    const LevelRange rgb = levelRangeOf(settings, 0);
    std::array<float, 768> tables{};
    for (size_t c = 1; c <= 3; ++c) {
        const LevelRange own = levelRangeOf(settings, c);
        for (int i = 0; i < 256; ++i) {
            const double v = mapLevel(i, own);
            tables[(c - 1) * 256 + static_cast<size_t>(i)] = static_cast<float>(mapLevel(v, rgb) / 255);
        }
    }
    return tables;
}

void applyLevels(gfx::MutablePixelView pixels, const LevelsSettings& settings)
{
    if (settings.isIdentity()) return;
    const std::array<float, 768> tables = levelsTables(settings);
    detail::forEachRow(pixels, [&](uint8_t* row, uint64_t count) { kernels::applyChannelLUTs(row, count, tables); });
}

AdjustedImage render(const LevelsJob& job)
{
    if (!job.image) return unexpected(AdjustmentError::render());
    if (job.settings.isIdentity()) return job.image;
    auto adjusted = detail::appliedToCopy(*job.image, [&](gfx::MutablePixelView p) -> AdjustedInPlace {
        applyLevels(p, job.settings);
        return {};
    });
    if (!adjusted || !job.selection) return adjusted;
    return blendThroughSelection(*adjusted, job.image, *job.selection, job.mapping);
}

Expected<LevelsHistogram, AdjustmentError> histogram(const LevelsJob& job)
{
    if (!job.image) return unexpected(AdjustmentError::render());
    auto bitmap = detail::workingBitmap(*job.image);
    if (!bitmap) return unexpected(bitmap.error());
    gfx::ImageRef mask;
    if (job.selection) {
        auto made = selectionMask(bitmap->width(), bitmap->height(), *job.selection, job.mapping);
        if (!made) return unexpected(made.error());
        mask = *made;
    }
    const std::optional<gfx::PixelView> maskPixels = mask ? std::optional(mask->pixels()) : std::nullopt;
    LevelsHistogram bins{};
    for (int y = 0; y < bitmap->height(); ++y)
        kernels::accumulateHistogram(bitmap->row(y), maskPixels ? maskPixels->row(y) : nullptr,
                                     uint64_t(bitmap->width()), bins);
    return bins;
}

double histogramPlotCeiling(std::span<const double> bins)
{
    const auto counts = [](double v) { return std::isfinite(v) && v > 0; };
    double top = 0;
    for (double v : bins)
        if (counts(v)) top = std::max(top, v);
    if (top == 0) return 0;
    std::vector<double> inner;
    for (size_t i = 1; i + 1 < bins.size(); ++i)
        if (counts(bins[i])) inner.push_back(bins[i]);
    if (inner.empty()) return top;
    std::sort(inner.begin(), inner.end());
    const auto k = static_cast<size_t>(double(inner.size() - 1) * 0.95);
    return std::min(4 * inner[k], top);
}

namespace {

struct ClipPoints {
    int low = 0, high = 0;
};

// The levels inside which all but 0.1 % at each end of the channel lies.
std::optional<ClipPoints> clipPoints(std::span<const double> h)
{
    double total = 0;
    for (double v : h) total += v;
    if (!(total > 0)) return std::nullopt;
    const double e = total * 0.001;
    int low = 255, high = 0;
    double sum = 0;
    for (int k = 0; k < 256; ++k)
        if ((sum += h[size_t(k)]) > e) {
            low = k;
            break;
        }
    sum = 0;
    for (int j = 255; j >= 0; --j)
        if ((sum += h[size_t(j)]) > e) {
            high = j;
            break;
        }
    if (!(low < high)) return std::nullopt;
    return ClipPoints{low, high};
}

// The gamma that maps the channel's mean level, after its black and white
// points, to one half.
double neutralGamma(std::span<const double> h, const ClipPoints& p)
{
    const double b = std::min(p.low, 254), w = std::min(std::max(double(p.high), b + 1), 255.0);
    double sum = 0, total = 0;
    for (int n = 0; n < 256; ++n) {
        double t = (n / 255.0 * 255 - b) / (w - b);
        t = std::min(std::max(t, 0.0), 1.0);
        sum += (t * 255 + 0) / 255 * h[size_t(n)];
        total += h[size_t(n)];
    }
    const double mean = sum / total;
    if (!(mean > 0 && mean < 1)) return 1;
    return std::min(std::max(std::log(mean) / -0.6931471805599453, 0.1), 9.99);
}

} // namespace

std::vector<LevelRange> autoLevelsRanges(const LevelsHistogram& histogram, LevelsAuto mode)
{
    std::vector<LevelRange> ranges(4);
    std::array<std::optional<ClipPoints>, 3> points;
    for (size_t c = 0; c < 3; ++c) points[c] = clipPoints(std::span(histogram).subspan(256 * (c + 1), 256));
    if (mode == LevelsAuto::contrast) {
        std::optional<ClipPoints> all;
        for (const auto& p : points)
            if (p) all = all ? ClipPoints{std::min(all->low, p->low), std::max(all->high, p->high)} : *p;
        if (all && all->low < all->high) ranges[0] = LevelRange{double(all->low), 1, double(all->high), 0, 255};
        return ranges;
    }
    for (size_t c = 0; c < 3; ++c) {
        if (!points[c]) continue;
        const double gamma =
            mode == LevelsAuto::neutral ? neutralGamma(std::span(histogram).subspan(256 * (c + 1), 256), *points[c]) : 1;
        ranges[c + 1] = LevelRange{double(points[c]->low), gamma, double(points[c]->high), 0, 255};
    }
    return ranges;
}

std::vector<LevelRange> sampledLevelsRanges(const std::array<double, 3>& sample, LevelsSample mode,
                                            std::vector<LevelRange> ranges)
{
    if (ranges.size() < 4) ranges.resize(4);
    ranges[0] = LevelRange::identity();
    for (size_t c = 0; c < 3; ++c) {
        const double f = sample[c] * 255;
        const LevelRange current = ranges[c + 1];
        const double B = current.black, G = current.gamma, W = current.white;
        switch (mode) {
        case LevelsSample::black: ranges[c + 1] = LevelRange{std::min(std::max(f, 0.0), W - 1), G, W, 0, 255}.clamped(); break;
        case LevelsSample::white: ranges[c + 1] = LevelRange{B, G, std::max(std::min(f, 255.0), B + 1), 0, 255}.clamped(); break;
        case LevelsSample::gray: {
            const double t = (f - B) / (W - B);
            if (t > 0 && t < 1) ranges[c + 1] = LevelRange{B, std::log(t) / -0.6931471805599453, W, 0, 255}.clamped();
            break;
        }
        }
    }
    return ranges;
}

} // namespace lv
