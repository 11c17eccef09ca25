#pragma once
// The adjustment command tests' session: solid pixel layers, and waiting on
// the main thread for background work the session started.

#include "adjustments/AdjustmentState.h"
#include "platform/system/MainThread.h"
#include "support/LayerCommandFixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace lv::test {

// A w × h layer of one premultiplied colour at (x, y).
inline ImageLayer solidLayer(std::string name, std::array<uint8_t, 4> rgba, int w = 10, int h = 10, double x = 0,
                             double y = 0)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) std::copy(rgba.begin(), rgba.end(), bitmap->row(j) + 4 * i);
    ImageLayer layer = ImageLayer::fromImportedImage(
        ImportedImage{std::move(*bitmap).intoImage(), blankImage(1, 1), "Pixels", nullptr}, x, y);
    layer.name = std::move(name);
    return layer;
}

// Runs queued main-thread work until `done` holds (background workers post
// their results there), failing after ten seconds.
inline bool runUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        drainMainThreadQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    drainMainThreadQueue();
    return true;
}

// Lets the background work a test left running come back, so that nothing
// of one test outlives it.
inline void settleBackgroundWork() { runUntil([] { return adjustmentJobsInFlight() == 0; }); }

inline const uint8_t* pixelAt(const gfx::Image& image, int x, int y) { return image.pixels().row(y) + 4 * x; }

} // namespace lv::test
