#include "selection/MaskOutlines.h"

#include "SelectionTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace lv {
namespace {

// Traced masks filled again give back the very same pixels: blobs, noise
// (with pixels meeting only at corners) and holes.
TEST(MaskOutlines, TracedMasksRefillToTheSameMask)
{
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        const int64_t width = 1 + random() % 90, height = 1 + random() % 70;
        const int density = round % 3 == 0 ? 50 : round % 3 == 1 ? 85 : 20;
        std::vector<uint8_t> mask(static_cast<size_t>(width * height));
        for (uint8_t& m : mask) m = int(random() % 100) < density ? uint8_t(1 + random() % 255) : 0;
        const auto outline = maskOutlinePath(mask, width, height);
        ASSERT_TRUE(outline);
        std::vector<uint8_t> expected(mask.size());
        bool any = false;
        for (size_t i = 0; i < mask.size(); ++i) expected[i] = mask[i] ? 255 : 0, any = any || mask[i];
        if (!any) {
            EXPECT_FALSE(*outline);
            continue;
        }
        ASSERT_TRUE(*outline);
        EXPECT_EQ(test::filledMask(**outline, width, height), expected) << "round " << round;
    }
}

TEST(MaskOutlines, EdgeCasesOfTheTracer)
{
    std::vector<uint8_t> single(6 * 6, 0);
    single[4 * 6 + 3] = 9;
    const auto one = maskOutlinePath(single, 6, 6);
    ASSERT_TRUE(one && *one);
    const auto& e = (*one)->elements();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].points[0], (gfx::Point{3, 4}));
    EXPECT_EQ(e[1].points[0], (gfx::Point{4, 4}));
    EXPECT_EQ(e[2].points[0], (gfx::Point{4, 5}));
    EXPECT_EQ(e[3].points[0], (gfx::Point{3, 5}));

    // One byte short of width × height: nothing.
    EXPECT_FALSE(*maskOutlinePath(std::span(single).first(35), 6, 6));
    EXPECT_FALSE(*maskOutlinePath(std::vector<uint8_t>(36, 0), 6, 6));
}

TEST(MaskOutlines, AnOutlineOverTheEdgeLimitIsTooDetailed)
{
    // Every inside pixel of a checkerboard has four unit edges: 2100 × 2100
    // pixels give 8.8 million, 1500 × 600 only 1.8 million.
    const auto board = [](int64_t width, int64_t height) {
        std::vector<uint8_t> mask(static_cast<size_t>(width * height));
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) mask[size_t(y * width + x)] = (x + y) % 2 ? 255 : 0;
        return mask;
    };
    const auto refused = maskOutlinePath(board(2100, 2100), 2100, 2100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, MaskOutlineError::Code::tooDetailed);
    EXPECT_EQ(refused.error().message, tooDetailedSelectionMessage);
    EXPECT_TRUE(maskOutlinePath(board(1500, 600), 1500, 600));
}

gfx::ImageRef grayImage(int width, int height, uint8_t value)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::gray8);
    for (int y = 0; y < height; ++y) std::fill(bitmap->row(y), bitmap->row(y) + width, value);
    return std::move(*bitmap).intoImage();
}

TEST(MaskOutlines, ThresholdOfGrayAndAlpha)
{
    struct Case {
        uint8_t gray;
        bool dark;
        bool selects;
    } cases[] = {{127, false, false}, {128, false, true}, {128, true, false}, {0, true, true}, {255, true, false}};
    for (const Case& c : cases) {
        const auto outline = thresholdOutlinePath(*grayImage(7, 5, c.gray), ThresholdRule{false, c.dark});
        ASSERT_TRUE(outline);
        EXPECT_EQ(bool(*outline), c.selects) << int(c.gray) << " dark " << c.dark;
        if (*outline) {
            EXPECT_EQ((*outline)->boundingBox(), gfx::Rect(0, 0, 7, 5));
        }
    }
    auto rgba = gfx::Bitmap::make(4, 4, gfx::PixelFormat::rgba8Premultiplied);
    rgba->row(2)[4 * 1 + 3] = 200; // one opaque-enough pixel at (1, 2)
    rgba->row(0)[4 * 0 + 3] = 127;
    const gfx::ImageRef layer = std::move(*rgba).intoImage();
    const auto alpha = thresholdOutlinePath(*layer, ThresholdRule{true, false});
    ASSERT_TRUE(alpha && *alpha);
    EXPECT_EQ((*alpha)->boundingBox(), gfx::Rect(1, 2, 1, 1));
}

} // namespace
} // namespace lv
