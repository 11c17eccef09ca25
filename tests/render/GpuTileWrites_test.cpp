// Tile copies into a graphics-processor texture: where each lands, what is
// cut at the edges, and which tiles are copied again.
#include "RenderTestPictures.h"

#include "render/GpuTileWrites.h"

#include <cmath>
#include <limits>

namespace lv::test {
namespace {

struct RegionCase {
    const char* name;
    gfx::Rect rect;
    int64_t imageWidth, imageHeight, textureWidth, textureHeight;
    std::optional<TileWriteRegion> expected;
};

TEST(GpuTileWrites, RegionsAreCutToTheTextureAndCheckedInSixtyFourBits)
{
    constexpr double two32 = 4294967296.0;
    const double inf = std::numeric_limits<double>::infinity();
    const RegionCase cases[] = {
        {"inside", {256, 0, 256, 256}, 256, 256, 512, 512, TileWriteRegion{256, 0, 256, 256, 0, 0}},
        {"over the top and right edges", {400, -10, 256, 256}, 256, 256, 512, 300, TileWriteRegion{400, 0, 112, 246, 0, 10}},
        {"over the left edge", {-100, 20, 256, 256}, 256, 256, 512, 512, TileWriteRegion{0, 20, 156, 256, 100, 0}},
        {"image of another size", {0, 0, 256, 256}, 255, 256, 512, 512, std::nullopt},
        // 10.4 rows reach into an eleventh pixel row, but the image has ten.
        {"rounded size matches", {0, 0, 99.5, 10.4}, 100, 10, 512, 512, TileWriteRegion{0, 0, 100, 10, 0, 0}},
        {"wholly outside", {600, 0, 256, 256}, 256, 256, 512, 512, std::nullopt},
        // A 32-bit coordinate would wrap these onto the texture's first tiles.
        {"2^32 to the right", {two32, 0, 256, 256}, 256, 256, 512, 512, std::nullopt},
        {"2^32 - 256 to the left", {-two32 + 256, 0, 256, 256}, 256, 256, 512, 512, std::nullopt},
        {"2^32 below", {0, two32 + 256, 256, 256}, 256, 256, 512, 512, std::nullopt},
        {"not finite", {inf, 0, 256, 256}, 256, 256, 512, 512, std::nullopt},
        {"beyond 2^52", {-1e17, 0, 256, 256}, 256, 256, 512, 512, std::nullopt},
    };
    for (const RegionCase& c : cases) {
        EXPECT_EQ(tileWriteRegion(c.rect, c.imageWidth, c.imageHeight, c.textureWidth, c.textureHeight), c.expected)
            << c.name;
    }
}

TEST(GpuTileWrites, SourceOffsetsPastTwoGigabytesAreExact)
{
    TileWriteRegion region{0, 0, 10, 10, 3, 40000};
    EXPECT_EQ(tileSourceOffset(region, 65536, 4), int64_t{40000} * 65536 + 12);
    region.sourceY = 10;
    EXPECT_EQ(tileSourceOffset(region, 1, 1), 13);
}

TEST(GpuTileWrites, OnlyTilesWhoseImageChangedAreCopiedAgain)
{
    const gfx::ImageRef red = gradient(256, 256, 1).image(), blue = gradient(256, 256, 2).image();
    const gfx::ImageRef odd = gradient(200, 256, 3).image();
    std::vector<BrushPatch> patches{{{0, 0, 256, 256}, red}, {{256, 0, 256, 256}, blue}, {{0, 256, 256, 256}, odd}};
    TileWriteLedger ledger;
    auto first = ledger.pending(patches, 512, 512);
    ASSERT_EQ(first.size(), 2u) << "the tile of the wrong size is never copied";
    for (const auto& p : first) ledger.written(*p.patch);
    EXPECT_TRUE(ledger.pending(patches, 512, 512).empty()) << "a frame without new paint copies nothing";

    patches[1].image = gradient(256, 256, 4).image(); // new paint on the second tile
    const auto second = ledger.pending(patches, 512, 512);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].patch, &patches[1]);
    EXPECT_EQ(second[0].region, (TileWriteRegion{256, 0, 256, 256, 0, 0}));

    // A tile that failed to copy stays pending.
    EXPECT_EQ(ledger.pending(patches, 512, 512).size(), 1u);

    // Tiles taken away or moved leave the texture stale: it must be made again.
    EXPECT_TRUE(ledger.stillPainted(patches));
    EXPECT_TRUE(TileWriteLedger().stillPainted({}));
    std::vector<BrushPatch> moved = patches;
    moved[0].rect = {3, 5, 256, 256};
    EXPECT_FALSE(ledger.stillPainted(moved));
    EXPECT_FALSE(ledger.stillPainted({patches[1]}));
}

} // namespace
} // namespace lv::test
