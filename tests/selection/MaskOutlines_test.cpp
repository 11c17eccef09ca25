#include "selection/MaskOutlines.h"

#include "SelectionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A colour image traced by gray reads the gray it makes drawn over black
// (Rec. 709 luminance of its premultiplied bytes), by alpha its alpha; a gray
// image has no alpha and counts as opaque.
TEST(MaskOutlines, ThresholdOfAColourImageReadsItsGrayOrItsAlpha)
{
    // gray 40, 120, 200, 143 (green), 0, 100; alpha 255, 130, 255, 255, 0, 100
    const uint8_t pixels[6][4] = {{40, 40, 40, 255}, {120, 120, 120, 130}, {200, 200, 200, 255},
                                  {0, 200, 0, 255},  {0, 0, 0, 0},         {100, 100, 100, 100}};
    auto bitmap = gfx::Bitmap::make(6, 1, gfx::PixelFormat::rgba8Premultiplied);
    std::copy_n(&pixels[0][0], 24, bitmap->row(0));
    const gfx::ImageRef colour = std::move(*bitmap).intoImage();
    struct Case {
        ThresholdRule rule;
        std::vector<uint8_t> inside;
    } cases[] = {{{false, false}, {0, 0, 255, 255, 0, 0}},
                 {{false, true}, {255, 255, 0, 0, 255, 255}},
                 {{true, false}, {255, 255, 255, 255, 0, 0}},
                 {{true, true}, {0, 0, 0, 0, 255, 255}}};
    for (const Case& c : cases) {
        const auto outline = thresholdOutlinePath(*colour, c.rule);
        ASSERT_TRUE(outline) << outline.error().message;
        ASSERT_TRUE(*outline);
        EXPECT_EQ(test::filledMask(**outline, 6, 1), c.inside) << "alpha " << c.rule.alpha << " dark " << c.rule.dark;
    }

    const auto opaque = thresholdOutlinePath(*grayImage(7, 5, 0), ThresholdRule{true, false});
    ASSERT_TRUE(opaque && *opaque);
    EXPECT_EQ((*opaque)->boundingBox(), gfx::Rect(0, 0, 7, 5));
    const auto none = thresholdOutlinePath(*grayImage(7, 5, 0), ThresholdRule{true, true});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

// The wand's limit of 8,000,000 unit edges is not the threshold outline's:
// 1,050 stripes across 4,100 pixels have 8.6 million edges and 4,200
// corners. What bounds it is the points a selection outline may have
// (maxOutlinePoints): a checkerboard of 1,500 × 1,500 pixels has 4.5 million
// corners and is refused as too detailed.
TEST(MaskOutlines, ThresholdOutlinesAreBoundedByTheirPointsNotTheWandsEdges)
{
    const auto image = [](int64_t width, int64_t height, bool board) {
        auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::gray8);
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) bitmap->row(int(y))[x] = (board ? (x + y) % 2 : y % 2) ? 255 : 0;
        return std::move(*bitmap).intoImage();
    };
    const auto stripes = thresholdOutlinePath(*image(4100, 2100, false), ThresholdRule{});
    ASSERT_TRUE(stripes) << stripes.error().message;
    ASSERT_TRUE(*stripes);
    const auto& elements = (*stripes)->elements();
    EXPECT_EQ(std::count_if(elements.begin(), elements.end(),
                            [](const gfx::PathElement& e) { return e.kind == gfx::PathElement::Kind::closeSubpath; }),
              1050);

    const auto board = thresholdOutlinePath(*image(1500, 1500, true), ThresholdRule{});
    ASSERT_FALSE(board);
    EXPECT_EQ(board.error().code, MaskOutlineError::Code::tooDetailed);
    EXPECT_EQ(board.error().message, "That selection is too detailed to outline.");
}

} // namespace
} // namespace lv
