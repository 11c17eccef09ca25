// A live stroke's texture: its first content, its tiles written where they
// lie (cut at the grid's edge), and only changed tiles written again.
#include "render/RenderTestPictures.h"

#include "gpucanvas/GpuCanvasRenderer.h"
#include "support/GpuTestContext.h"

namespace lv::test {
namespace {

Pixels readBack(const gpu::GpuTexture& texture, bool gray)
{
    Pixels out(int(texture.width()), int(texture.height()), gray);
    if (!texture.readBack(out.bytes.data(), texture.width() * (gray ? 1 : 4))) throw std::runtime_error("read back");
    return out;
}

// What the texture must hold: the background, the source at its rectangle,
// then each patch replacing what lies under it, all cut to the grid.
Pixels expected(const LiveStroke& stroke, const Pixels* source)
{
    Pixels out(int(stroke.width), int(stroke.height), stroke.isMask);
    if (stroke.isMask) std::fill(out.bytes.begin(), out.bytes.end(), uint8_t(std::lround(stroke.maskBackground * 255)));
    const auto put = [&](const Pixels& p, int ox, int oy) {
        const int n = p.gray ? 1 : 4;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (ox + x >= 0 && oy + y >= 0 && ox + x < out.width && oy + y < out.height)
                    std::copy(p.at(x, y), p.at(x, y) + n, out.at(ox + x, oy + y));
    };
    if (source) put(*source, int(stroke.sourceRect.minX()), int(stroke.sourceRect.minY()));
    for (const BrushPatch& patch : stroke.patches) put(Pixels(*patch.image), int(patch.rect.minX()), int(patch.rect.minY()));
    return out;
}

TEST(GpuStrokeTexture, WritesEachChangedTileOnceWhereItLies)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    GpuCanvasRenderer renderer(context);
    const Pixels source = gradient(100, 50, 1, true);
    LiveStroke stroke;
    stroke.identity = std::make_shared<int>(1);
    stroke.width = 300;
    stroke.height = 200;
    stroke.sourceRect = {10, 20, 100, 50};
    // One tile hangs over the grid's right and bottom edges; one lies inside.
    stroke.patches = {{{256, 0, 256, 256}, gradient(256, 256, 2).image()}, {{0, 100, 64, 64}, gradient(64, 64, 3).image()}};

    const gfx::ImageRef sourceImage = source.image();
    auto first = renderer.strokeTexture(stroke, sourceImage);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(near(readBack(**first, false), expected(stroke, &source), 0, "stroke-first"));
    const int64_t tiles = (44 * 200 + 64 * 64) * 4;
    EXPECT_EQ(renderer.bytesUploaded(), 100 * 50 * 4 + tiles) << "the source once, then the tiles' parts inside";

    const int64_t before = renderer.bytesUploaded();
    ASSERT_TRUE(renderer.strokeTexture(stroke, sourceImage));
    EXPECT_EQ(renderer.bytesUploaded(), before) << "a frame without new paint uploads nothing";

    stroke.patches[1].image = gradient(64, 64, 4).image(); // new paint on one tile
    stroke.patches.push_back({{128, 0, 64, 64}, gradient(64, 64, 5).image()});
    auto again = renderer.strokeTexture(stroke, sourceImage);
    ASSERT_TRUE(again);
    EXPECT_EQ(renderer.bytesUploaded(), before + 2 * 64 * 64 * 4);
    EXPECT_TRUE(near(readBack(**again, false), expected(stroke, &source), 0, "stroke-painted"));

    // Other starting pixels, or a tile taken away, start the texture afresh.
    const Pixels otherSource = gradient(100, 50, 6, true);
    const gfx::ImageRef otherImage = otherSource.image();
    auto restarted = renderer.strokeTexture(stroke, otherImage);
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(near(readBack(**restarted, false), expected(stroke, &otherSource), 0, "stroke-other-source"));
    stroke.patches.erase(stroke.patches.begin());
    auto fewer = renderer.strokeTexture(stroke, otherImage);
    ASSERT_TRUE(fewer);
    EXPECT_TRUE(near(readBack(**fewer, false), expected(stroke, &otherSource), 0, "stroke-tile-taken-away"));

    // Another stroke object gets a texture of its own, started afresh.
    LiveStroke next = stroke;
    next.identity = std::make_shared<int>(2);
    next.patches.clear();
    auto fresh = renderer.strokeTexture(next, nullptr);
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, *again);
    EXPECT_TRUE(near(readBack(**fresh, false), expected(next, nullptr), 0, "stroke-fresh"));
}

TEST(GpuStrokeTexture, AMaskStrokeStartsAsItsBackgroundGray)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    GpuCanvasRenderer renderer(context);
    LiveStroke stroke;
    stroke.identity = std::make_shared<int>(1);
    stroke.isMask = true;
    stroke.maskBackground = 0.5;
    stroke.width = 40;
    stroke.height = 30;
    stroke.patches = {{{-8, 4, 16, 16}, grayRamp(16, 16).image()}};
    auto texture = renderer.strokeTexture(stroke, nullptr);
    ASSERT_TRUE(texture) << texture.error().message;
    EXPECT_TRUE(near(readBack(**texture, true), expected(stroke, nullptr), 0, "mask-stroke"));
}

TEST(GpuStrokeTexture, AStrokeOverTheTextureLimitIsRefused)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    GpuCanvasRenderer renderer(context);
    LiveStroke stroke;
    stroke.identity = std::make_shared<int>(1);
    stroke.width = 16385;
    stroke.height = 4;
    const auto texture = renderer.strokeTexture(stroke, nullptr);
    ASSERT_FALSE(texture);
    EXPECT_EQ(texture.error().kind, gpu::GpuError::Kind::overLimit);
}

// Asked for only where a frame reads it, a stroke over its source laid pixel
// for pixel gets the source in the 64-pixel blocks those places touch; asked
// for everywhere, in every block, with the tiles written before (one lying
// outside the first ask) over it again.
TEST(GpuStrokeTexture, TheSourceIsWrittenByBlocksWhereAsked)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    GpuCanvasRenderer renderer(context);
    const Pixels source = gradient(300, 200, 1, true);
    const gfx::ImageRef sourceImage = source.image();
    LiveStroke stroke;
    stroke.identity = std::make_shared<int>(1);
    stroke.width = 320;
    stroke.height = 200;
    stroke.sourceRect = {20, 0, 300, 200};
    stroke.patches = {{{70, 70, 40, 40}, gradient(40, 40, 2).image()}, {{250, 130, 50, 50}, gradient(50, 50, 3).image()}};
    const std::vector<gfx::Rect> within = {{70, 70, 40, 40}};
    auto part = renderer.sharedStrokeTexture(stroke, sourceImage, &within);
    ASSERT_TRUE(part) << part.error().message;
    // Blocks 1 of both axes: 64 × 64 pixels of the source, then the two tiles.
    EXPECT_EQ(renderer.bytesUploaded(), (64 * 64 + 40 * 40 + 50 * 50) * 4);
    const Pixels shown = readBack(**part, false), whole = expected(stroke, &source);
    for (const auto& [x, y] : {std::pair{64, 64}, {127, 127}, {80, 80}, {260, 140}})
        EXPECT_TRUE(std::equal(shown.at(x, y), shown.at(x, y) + 4, whole.at(x, y))) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{63, 64}, {128, 100}, {300, 10}})
        EXPECT_EQ(shown.at(x, y)[3], 0) << "not written yet at " << x << ", " << y;

    auto all = renderer.sharedStrokeTexture(stroke, sourceImage);
    ASSERT_TRUE(all);
    EXPECT_TRUE(near(readBack(**all, false), whole, 0, "stroke-every-block"));
}

} // namespace
} // namespace lv::test
