#pragma once
// The selection outline's marching ants. An outline of more than 20,000
// path elements (a wand or colour-range selection) is not stroked exactly
// while one document pixel covers less than one device pixel: a coarser
// outline, traced from a low-resolution mask of the selection on a
// background thread, stands in for it, one per power-of-two scale band.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lv {

// At most this many mask pixels are rasterised for one coarse outline.
inline constexpr double antsLevelPixelCap = 40'000'000;
// Outlines with more elements than this are drawn from coarse levels when zoomed out.
inline constexpr size_t antsComplexElementCount = 20'000;

// The outline traced from the path's mask at `step` mask pixels per document
// pixel over `clip` (document pixels), mapped back to document pixels; none
// when the path misses the clip, the mask would exceed antsLevelPixelCap
// pixels or the tracing fails. Any coverage counts as inside. Pure; runs on
// any thread.
std::optional<gfx::Path> makeAntsLevelPath(const gfx::Path& path, const gfx::Rect& clip, double step);

class MarchingAnts {
public:
    MarchingAnts();
    ~MarchingAnts();
    MarchingAnts(const MarchingAnts&) = delete;
    MarchingAnts& operator=(const MarchingAnts&) = delete;

    // The dash phase in view points, 0 to 7; each timer tick moves it one point.
    double phase() const { return phase_; }
    void advance() { phase_ = static_cast<double>((static_cast<int>(phase_) + 1) % 8); }

    // The outline may have changed (a new document value): the next call of
    // pathToDraw compares it with the one it holds.
    void sourceMayHaveChanged() { sourceMayHaveChanged_ = true; }

    // The outline to stroke, in document pixels, for the selection outline
    // `source` seen at `devicePixelsPerDocumentPixel`; `visible` is the part of
    // the document in view. Starts a coarse level when one is needed; none
    // while the first level of a complex outline is being made.
    std::shared_ptr<const gfx::Path> pathToDraw(const gfx::Path* source, double devicePixelsPerDocumentPixel,
                                                const gfx::Rect& document, const gfx::Rect& visible);

    // Runs a job off the main thread; by default a shared background worker.
    std::function<void(std::function<void()>)> runInBackground;
    // Hands a result back to the main thread; by default the event loop.
    std::function<void(std::function<void()>)> runOnMainThread;
    // Called on the main thread when a level arrived (the overlay redraws).
    std::function<void()> levelArrived;

    // For tests and benchmarks: the scale of the level drawn or being made.
    std::optional<double> levelStep() const;
    // The document area of the level drawn or being made.
    std::optional<gfx::Rect> levelRegion() const;
    bool isComputing() const { return pending_.has_value(); }
    bool sourceIsComplex() const { return complex_; }

private:
    struct Level {
        double step = 1;
        gfx::Rect region;
        std::shared_ptr<const gfx::Path> path;
    };
    struct Pending {
        double step = 1;
        gfx::Rect region;
        uint64_t generation = 0;
    };

    void resetSource(const gfx::Path* source);
    void startLevel(double step, const gfx::Rect& region);

    double phase_ = 0;
    bool sourceMayHaveChanged_ = true;
    // The last outline object asked about: another one (a moved or floating
    // outline drawn in place of the selection) is compared too.
    const gfx::Path* lastSource_ = nullptr;
    std::shared_ptr<const gfx::Path> source_;
    bool complex_ = false;
    std::optional<Level> level_;
    std::optional<Pending> pending_;
    // Wanted level that yielded nothing: not asked for again until the source or the step changes.
    std::optional<Pending> failed_;
    uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lv
