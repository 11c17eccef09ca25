/*
 * Checks the raster helpers and layer blending on bitmaps of a few pixels, with bytes that can be
 * worked out by hand. One test records the ranges a parallel loop hands out; the others draw
 * through a Context and read its bitmap's memory directly. State set on a context, such as a clip,
 * stays in force for the later steps of the same test, and some expectations depend on that.
 */
#include "platform/gfx/BlendDrawing.h"
#include "platform/gfx/RasterHelpers.h"

#include "platform/base/Parallel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace lv::gfx {
namespace {

TEST(RasterHelpers, ParallelChunks)
{
    struct Case {
        int64_t count;
        size_t chunks;
        int64_t length;
    };
    withMaxConcurrency(8, [] {
        // The counts sit around the point where work is split. 250,000 gives 16 chunks of 15,625;
        // one item more rounds the length up to 15,626, leaving 250,001 − 15 × 15,626 = 15,611 for
        // the last chunk.
        for (const Case& c : {Case{249'999, 1, 249'999}, Case{250'000, 16, 15'625}, Case{250'001, 16, 15'626}}) {
            // Chunks may run on several threads at once, so the shared list needs a lock.
            std::mutex m;
            std::vector<std::pair<int64_t, int64_t>> calls;
            parallelChunks(c.count, [&](int64_t start, int64_t length) {
                std::lock_guard g(m);
                calls.emplace_back(start, length);
            });
            // Chunks finish in any order; sorting by start makes calls[0] the one that begins at
            // 0.
            std::sort(calls.begin(), calls.end());
            ASSERT_EQ(calls.size(), c.chunks) << c.count;
            EXPECT_EQ(calls[0], (std::pair<int64_t, int64_t>{0, c.length}));
            int64_t covered = 0;
            for (auto [start, length] : calls) covered += length;
            EXPECT_EQ(covered, c.count);
        }
    });
}

TEST(RasterHelpers, ContextsAndSelectionClips)
{
    auto gray = makeBitmapContext(3, 2, true);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->bitmap().rowBytes(), 3u);
    EXPECT_EQ(makeBitmapContext(3, 2, false)->bitmap().rowBytes(), 12u);
    EXPECT_EQ(makeBitmapContext(0, 2, false).error().message, renderFailedMessage);

    auto bitmap = Bitmap::make(2, 1, PixelFormat::gray8);
    bitmap->row(0)[0] = 10, bitmap->row(0)[1] = 250;
    const ImageRef image = std::move(*bitmap).intoImage();
    auto rgba = makeRGBAContext(*image);
    ASSERT_TRUE(rgba);
    const uint8_t expected[8] = {10, 10, 10, 255, 250, 250, 250, 255};
    EXPECT_EQ(std::memcmp(rgba->bitmap().data(), expected, 8), 0);

    // No coverage: nothing passes, whatever the rectangle.
    clipToSelection(*gray, Rect(0, 0, 3, 2), nullptr);
    gray->setFillColor(Color::gray(1));
    gray->fillRect(Rect(0, 0, 3, 2));
    EXPECT_EQ(gray->bitmap().row(0)[0], 0);
}

// Blending a layer: what `draw` paints goes in with the mode inside the clip
// only; blending a whole bitmap ignores the clip.
TEST(BlendDrawing, LayerBlendsInsideTheClipWholeBitmapBlendsEverywhere)
{
    auto context = Context::make(4, 2, PixelFormat::rgba8Premultiplied);
    std::memset(context->bitmap().data(), 200, 4 * 2 * 4); // (200, 200, 200, 200)
    context->clipToRect(Rect(0, 0, 2, 2));
    ASSERT_TRUE(drawWithBlend(BlendMode::multiply, *context, [](Context& layer) {
        layer.setFillColor(Color{0.5, 0.5, 0.5, 1});
        layer.fillRect(Rect(0, 0, 4, 2));
    }));
    uint8_t multiplied[4] = {200, 200, 200, 200};
    // 0.5 × 255 = 127.5, which is stored as 128.
    const uint8_t grayPixel[4] = {128, 128, 128, 255};
    blendRow(BlendMode::multiply, multiplied, grayPixel, 1);
    EXPECT_EQ(std::memcmp(context->bitmap().row(1) + 4, multiplied, 4), 0); // inside the clip
    EXPECT_EQ(context->bitmap().row(1)[3 * 4], 200);                       // outside: untouched

    auto layerBitmap = Bitmap::make(4, 2, PixelFormat::rgba8Premultiplied);
    for (int i = 0; i < 8; ++i) std::memcpy(layerBitmap->data() + 4 * i, grayPixel, 4);
    const ImageRef layer = std::move(*layerBitmap).intoImage();
    ASSERT_TRUE(blendImageIntoBitmap(*layer, *context, BlendMode::screen));
    // Screen gives about 200 + 128 − 200 × 128 / 255 ≈ 228 at x = 3, although the clip set above
    // still ends at x = 2.
    EXPECT_GT(context->bitmap().row(0)[3 * 4], 200); // the clip does not apply
}

} // namespace
} // namespace lv::gfx
