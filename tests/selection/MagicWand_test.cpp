/*
 * Tests the magic wand first as a plain function, then through a session. magicWandPath takes an
 * image, settings and a point, and the tests tell three results apart: an error, a success holding
 * no outline, and a success holding one. Outlines are judged by the pixels they fill or by their
 * bounding box. In the session test the click only starts the work; selection, undo names and the
 * busy flag are read after test::settleSelectionJobs().
 */
#include "selection/MagicWand.h"

#include "history/HistoryCommands.h"
#include "SelectionTestSupport.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionTools.h"
#include "support/CoroutineHelpers.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace lv {
namespace {

// Copies 4 bytes a pixel row by row, since the two row strides may differ. The bytes go in
// unchanged, which suits a premultiplied format only while alpha is 255.
gfx::ImageRef opaqueImage(const test::TestImage& rgb)
{
    auto bitmap = gfx::Bitmap::make(int64_t(rgb.width), int64_t(rgb.height), gfx::PixelFormat::rgba8Premultiplied);
    for (uint64_t y = 0; y < rgb.height; ++y)
        std::copy_n(rgb.bytes.data() + y * rgb.rowBytes, 4 * rgb.width, bitmap->row(int(y)));
    return std::move(*bitmap).intoImage();
}

// The seed's 4-connected region of pixels within the tolerance of its
// colour, as scipy's labelling finds it (tests/fixtures/selection).
TEST(MagicWand, SelectsTheRegionAnIndependentLabellingFinds)
{
    test::TestImage rgb;
    ASSERT_TRUE(test::readPpm(test::fixturePath("selection", "wand_source.ppm"), rgb));
    const gfx::ImageRef image = opaqueImage(rgb);
    std::ifstream cases(test::fixturePath("selection", "wand_cases.txt"));
    int count = 0;
    for (std::string line; std::getline(cases, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        int x = 0, y = 0, tolerance = 0, contiguous = 0;
        std::string name;
        in >> x >> y >> tolerance >> contiguous >> name;
        uint64_t w = 0, h = 0;
        std::vector<uint8_t> expected;
        ASSERT_TRUE(test::readPgm(test::fixturePath("selection", name), w, h, expected));
        WandSettings settings;
        settings.tolerance = tolerance;
        settings.contiguous = contiguous != 0;
        // The fractions differ on purpose: the click must be floored to pixel (x, y), while
        // rounding 0.7 would seed the next column.
        const auto outline = magicWandPath(*image, settings, {x + 0.7, y + 0.2});
        ASSERT_TRUE(outline && *outline) << line;
        EXPECT_EQ(test::filledMask(**outline, int64_t(w), int64_t(h)), expected) << line;
        ++count;
    }
    // Without this count, a case file that is missing or empty would pass, as the loop would never
    // run.
    EXPECT_EQ(count, 4);
}

TEST(MagicWand, PointsOutsideAndTolerancesBeyondTheRange)
{
    auto bitmap = gfx::Bitmap::make(8, 8, gfx::PixelFormat::rgba8Premultiplied);
    // Alpha climbs by 30 a column, from 0 to 210, so each column is uniform and differs from its
    // neighbours.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) bitmap->row(y)[4 * x + 3] = uint8_t(x * 30);
    const gfx::ImageRef image = std::move(*bitmap).intoImage();
    WandSettings settings;
    EXPECT_FALSE(*magicWandPath(*image, settings, {8, 3}));
    // Cutting -0.1 to an integer would give column 0; it has to count as outside.
    EXPECT_FALSE(*magicWandPath(*image, settings, {-0.1, 3}));
    settings.tolerance = 300; // held to 255: everything
    const auto all = magicWandPath(*image, settings, {0.9, 0.9});
    ASSERT_TRUE(all && *all);
    EXPECT_EQ((*all)->boundingBox(), gfx::Rect(0, 0, 8, 8));
    settings.tolerance = 0;
    // 3.5 falls in column 3 with alpha 90; its neighbours have 60 and 120, so tolerance 0 leaves a
    // box 1 wide and 8 high.
    const auto column = magicWandPath(*image, settings, {3.5, 4});
    ASSERT_TRUE(column && *column);
    EXPECT_EQ((*column)->boundingBox(), gfx::Rect(3, 0, 1, 8));
}

TEST(MagicWand, NoiseOverTheEdgeLimitIsRefusedWithTheMessage)
{
    // A two-colour checkerboard, every pixel of one colour (not contiguous).
    auto bitmap = gfx::Bitmap::make(2100, 2100, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 2100; ++y)
        for (int x = 0; x < 2100; ++x) std::fill_n(bitmap->row(y) + 4 * x, 4, uint8_t((x + y) % 2 ? 255 : 0));
    const gfx::ImageRef image = std::move(*bitmap).intoImage();
    WandSettings settings;
    // Equal pixels meet only at corners, so a contiguous wand would stop at one pixel. Taken
    // together, 2,205,000 pixels with 4 edges each make 8.82 million.
    settings.contiguous = false;
    settings.tolerance = 0;
    const auto refused = magicWandPath(*image, settings, {0, 0});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, tooDetailedSelectionMessage);
}

// The click runs in the background with the project busy, then stores one
// "Magic Wand" step; a click that matches nothing deselects in New mode.
TEST(MagicWand, SessionClickStoresOneStepAndDeselectsOnNothing)
{
    test::SessionFixture f;
    ImageLayer layer = test::makeLayer("Pixels");
    auto bitmap = gfx::Bitmap::make(64, 48, gfx::PixelFormat::rgba8Premultiplied);
    // 20 x 10 opaque pixels, the area of 200 expected below.
    for (int y = 10; y < 20; ++y)
        for (int x = 5; x < 25; ++x) std::fill_n(bitmap->row(y) + 4 * x, 4, uint8_t(255));
    layer.asset->image = std::move(*bitmap).intoImage();
    layer.transform.size = {64, 48};
    f.open({layer});
    bool done = false;
    selectWithMagicWand(f.s(), SelectionMode::replace, {7, 12}, [&] { done = true; });
    // Must be read before the jobs settle, as the flag is cleared once they finish.
    EXPECT_TRUE(f.s().busy.isProjectBusy.get());
    test::settleSelectionJobs();
    EXPECT_TRUE(done);
    EXPECT_FALSE(f.s().busy.isProjectBusy.get());
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Magic Wand"});
    EXPECT_NEAR(test::selectedArea(f.s()), 200, 1e-9);

    // Adding the transparent rest of the layer selects the whole canvas.
    selectWithMagicWand(f.s(), SelectionMode::add, {40, 40}, [] {});
    test::settleSelectionJobs();
    EXPECT_NEAR(test::selectedArea(f.s()), 64 * 48, 1e-9);
    undo(f.s());
    EXPECT_NEAR(test::selectedArea(f.s()), 200, 1e-9);

    // Nothing matches a 5 x 5 mean around a lone pixel: New deselects.
    f.s().updateDocument([](CanvasDocument& doc) {
        auto lone = gfx::Bitmap::make(64, 48, gfx::PixelFormat::rgba8Premultiplied);
        std::fill_n(lone->row(30) + 4 * 30, 4, uint8_t(255));
        doc.layers[0].asset->image = std::move(*lone).intoImage();
    });
    WandSettings settings;
    settings.tolerance = 5;
    // The mean of 25 pixels with one at 255 is 10.2. Both 0 and 255 lie further than 5 from it, so
    // even the clicked pixel fails to match.
    settings.sampleSize = WandSampleSize::fiveByFive;
    // The click takes no settings argument, so they have to be in the session's selection state
    // beforehand.
    selectionState(f.s()).wandSettings.set(settings);
    selectWithMagicWand(f.s(), SelectionMode::replace, {30.5, 30.5}, [] {});
    test::settleSelectionJobs();
    // The selection cleared here is the 200 pixels that the undo brought back.
    EXPECT_FALSE(f.s().document()->selection);
    EXPECT_EQ(f.undoNames().back(), "Deselect");
}

} // namespace
} // namespace lv
