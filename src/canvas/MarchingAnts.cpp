#include "canvas/MarchingAnts.h"

#include "kernels/masks/OutlineTracing.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PathCoverage.h"
#include "platform/system/MainThread.h"
#include "platform/system/SerialWorker.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lv {

namespace {

SerialWorker& antsWorker()
{
    static SerialWorker worker("Marching ants");
    return worker;
}

} // namespace

std::optional<gfx::Path> makeAntsLevelPath(const gfx::Path& path, const gfx::Rect& clip, double step)
{
    if (!(step > 0) || !std::isfinite(step)) return std::nullopt;
    const gfx::Rect r = path.boundingBox().intersection(clip).integral();
    if (r.isNull() || r.width() < 1 || r.height() < 1) return std::nullopt;
    const double width = std::max(1.0, std::ceil(r.width() * step));
    const double height = std::max(1.0, std::ceil(r.height() * step));
    // One mask at the level's own scale, never more than the cap: antialiased
    // coverage counts any touched mask pixel as inside, which is what a
    // finer raster reduced to this scale would give.
    if (width * height > antsLevelPixelCap) return std::nullopt;
    const auto w = static_cast<int64_t>(width), h = static_cast<int64_t>(height);
    const gfx::AffineTransform toMask =
        gfx::AffineTransform::translation(-r.minX(), -r.minY()).concatenating(gfx::AffineTransform::scale(step, step));
    const gfx::PathCoverage coverage(path, toMask, gfx::FillRule::nonZero, true, gfx::IntRect{0, 0, w, h});
    if (coverage.isEmpty()) return std::nullopt;

    std::vector<uint8_t> mask;
    try {
        mask.resize(static_cast<size_t>(w * h));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    parallelFor(0, h, 64, [&](int64_t y0, int64_t y1) {
        coverage.rasterizeRows(y0, static_cast<int>(y1 - y0), mask.data() + y0 * w, static_cast<size_t>(w));
    });

    kernels::MaskOutlines outlines;
    if (kernels::traceMaskOutlines(mask.data(), static_cast<uint64_t>(w), static_cast<uint64_t>(h), outlines) !=
            kernels::OutlineStatus::ok ||
        outlines.counts.empty())
        return std::nullopt;
    std::vector<uint8_t>().swap(mask);

    gfx::Path traced;
    const double inverse = 1 / step;
    size_t index = 0;
    for (int32_t count : outlines.counts) {
        for (int32_t i = 0; i < count; ++i, ++index) {
            const kernels::OutlinePoint p = outlines.points[index];
            const gfx::Point q{p.x * inverse + r.minX(), p.y * inverse + r.minY()};
            if (i == 0)
                traced.moveTo(q);
            else
                traced.lineTo(q);
        }
        traced.closeSubpath();
    }
    return traced;
}

MarchingAnts::MarchingAnts()
    : runInBackground([](std::function<void()> job) { antsWorker().post(std::move(job)); }),
      runOnMainThread([](std::function<void()> job) { postToMainThread(std::move(job)); })
{
}

MarchingAnts::~MarchingAnts() { *alive_ = false; }

std::optional<double> MarchingAnts::levelStep() const
{
    if (pending_) return pending_->step;
    if (level_) return level_->step;
    return std::nullopt;
}

std::optional<gfx::Rect> MarchingAnts::levelRegion() const
{
    if (pending_) return pending_->region;
    if (level_) return level_->region;
    return std::nullopt;
}

void MarchingAnts::resetSource(const gfx::Path* source)
{
    source_ = source ? std::make_shared<const gfx::Path>(*source) : nullptr;
    complex_ = source && source->elements().size() > antsComplexElementCount;
    level_.reset();
    pending_.reset();
    failed_.reset();
    ++generation_; // a running computation's result no longer applies
}

std::shared_ptr<const gfx::Path> MarchingAnts::pathToDraw(const gfx::Path* source, double d, const gfx::Rect& document,
                                                          const gfx::Rect& visible)
{
    if (!source) {
        lastSource_ = nullptr;
        if (source_) resetSource(nullptr);
        sourceMayHaveChanged_ = false;
        return nullptr;
    }
    if (source != lastSource_) sourceMayHaveChanged_ = true;
    lastSource_ = source;
    if (!source_ || (sourceMayHaveChanged_ && !(*source_ == *source))) resetSource(source);
    sourceMayHaveChanged_ = false;
    if (!complex_ || !(d < 1) || document.isEmpty()) return source_;

    // The smallest power of two not below d, from 2^-12 to 1.
    double step = std::min(1.0, std::exp2(std::ceil(std::log2(std::max(std::exp2(-12.0), d)))));
    // The whole document when its mask fits the cap; otherwise the part in
    // view with a margin, at a coarser step if even that does not fit.
    gfx::Rect region = document;
    if (document.width() * document.height() * step * step > antsLevelPixelCap) {
        const gfx::Rect seen = visible.intersection(document);
        if (seen.isEmpty()) return level_ ? level_->path : nullptr;
        region = seen.insetBy(-seen.width() / 4, -seen.height() / 4).intersection(document).integral();
        while (region.width() * region.height() * step * step > antsLevelPixelCap && step > std::exp2(-12.0)) step /= 2;
    }
    const gfx::Rect needed = visible.intersection(document);
    const auto fits = [&](double s, const gfx::Rect& r) {
        return s == step && (r == document || needed.isEmpty() || r.contains(needed));
    };
    const bool haveLevel = level_ && fits(level_->step, level_->region);
    const bool computing = pending_ && fits(pending_->step, pending_->region);
    const bool failedBefore = failed_ && fits(failed_->step, failed_->region);
    if (!haveLevel && !computing && !failedBefore) startLevel(step, region);
    return level_ ? level_->path : nullptr;
}

void MarchingAnts::startLevel(double step, const gfx::Rect& region)
{
    const uint64_t generation = ++generation_;
    pending_ = Pending{step, region, generation};
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<const gfx::Path> source = source_;
    auto deliver = runOnMainThread;
    runInBackground([this, alive, source, step, region, generation, deliver] {
        if (alive.expired()) return;
        auto traced = makeAntsLevelPath(*source, region, step);
        auto result = traced ? std::make_shared<const gfx::Path>(std::move(*traced)) : nullptr;
        deliver([this, alive, step, region, generation, result] {
            if (alive.expired() || !*alive.lock() || generation != generation_ || !pending_) return;
            const Pending finished = *pending_;
            pending_.reset();
            if (result)
                level_ = Level{step, region, result};
            else
                failed_ = finished;
            if (levelArrived) levelArrived();
        });
    });
}

} // namespace lv
