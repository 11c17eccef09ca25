// The Levels histogram inside a selection, the plot ceiling, Auto Levels and
// the eyedroppers, against the examples worked out by hand.
#include "adjustments/engine/LevelsRendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

// One opaque pixel per column of the given levels.
gfx::ImageRef rowOf(const std::vector<std::array<uint8_t, 4>>& pixels)
{
    auto bitmap = gfx::Bitmap::make(int(pixels.size()), 1, gfx::PixelFormat::rgba8Premultiplied);
    for (size_t i = 0; i < pixels.size(); ++i) std::copy(pixels[i].begin(), pixels[i].end(), bitmap->data() + 4 * i);
    return std::move(*bitmap).intoImage();
}

LevelsHistogram spread(int channel, int from, int to)
{
    LevelsHistogram h{};
    for (int level = from; level <= to; ++level) h[size_t(256 * channel + level)] = 1;
    return h;
}

TEST(LevelsHistogram, CountsPixelsByAlphaInsideTheSelection)
{
    const gfx::ImageRef image = rowOf({{10, 20, 30, 255}, {10, 20, 30, 255}, {50, 50, 50, 128}, {0, 0, 0, 0}});
    auto all = histogram(LevelsJob{image, {}, std::nullopt, {}});
    ASSERT_TRUE(all);
    EXPECT_DOUBLE_EQ((*all)[256 + 10], 2);
    EXPECT_DOUBLE_EQ((*all)[512 + 20], 2);
    EXPECT_NEAR((*all)[256 + 100], 128 / 255.0, 1e-12); // straight level of 50 at alpha 128
    EXPECT_NEAR((*all)[10], 2 / 3.0, 1e-12);           // combined: a third per channel

    // The first two columns selected; a clip without coverage selects nothing.
    auto coverage = gfx::Bitmap::make(2, 1, gfx::PixelFormat::gray8);
    std::fill_n(coverage->data(), 2, uint8_t(255));
    const SelectionClip left{{0, 0, 2, 1}, std::move(*coverage).intoImage()};
    auto inside = histogram(LevelsJob{image, {}, left, {}});
    ASSERT_TRUE(inside);
    EXPECT_DOUBLE_EQ((*inside)[256 + 10], 2);
    EXPECT_DOUBLE_EQ((*inside)[256 + 100], 0);
    auto none = histogram(LevelsJob{image, {}, SelectionClip{{0, 0, 2, 1}, nullptr}, {}});
    ASSERT_TRUE(none);
    for (double v : *none) ASSERT_EQ(v, 0);
}

TEST(LevelsHistogram, PlotCeiling)
{
    std::array<double, 256> bins{};
    EXPECT_EQ(histogramPlotCeiling(bins), 0);
    bins[0] = 100;
    EXPECT_EQ(histogramPlotCeiling(bins), 100);
    bins[0] = 5000;
    for (int i = 1; i < 255; ++i) bins[size_t(i)] = 10;
    EXPECT_EQ(histogramPlotCeiling(bins), 40);
}

TEST(LevelsHistogram, AutoLevels)
{
    LevelsHistogram h = spread(1, 20, 200);
    const LevelsHistogram green = spread(2, 40, 230);
    for (size_t i = 512; i < 768; ++i) h[i] = green[i];
    const auto contrast = autoLevelsRanges(h, LevelsAuto::contrast);
    EXPECT_EQ(contrast[0], (LevelRange{20, 1, 230, 0, 255}));
    EXPECT_EQ(contrast[1], LevelRange::identity());

    const auto color = autoLevelsRanges(h, LevelsAuto::color);
    EXPECT_EQ(color[0], LevelRange::identity());
    EXPECT_EQ(color[1], (LevelRange{20, 1, 200, 0, 255}));
    EXPECT_EQ(color[2], (LevelRange{40, 1, 230, 0, 255}));
    EXPECT_EQ(color[3], LevelRange::identity()); // no pixels counted in blue

    LevelsHistogram single{};
    single[256 + 77] = 50;
    EXPECT_EQ(autoLevelsRanges(single, LevelsAuto::color)[1], LevelRange::identity()); // low = high

    const auto neutral = autoLevelsRanges(spread(1, 0, 255), LevelsAuto::neutral);
    EXPECT_EQ(neutral[1].black, 0);
    EXPECT_EQ(neutral[1].white, 255);
    EXPECT_NEAR(neutral[1].gamma, 1, 1e-12);
}

TEST(LevelsHistogram, Eyedroppers)
{
    std::vector<LevelRange> start(4);
    start[0].gamma = 2; // reset by every sample
    const auto gray = sampledLevelsRanges({64 / 255.0, 128 / 255.0, 192 / 255.0}, LevelsSample::gray, start);
    EXPECT_EQ(gray[0], LevelRange::identity());
    EXPECT_NEAR(gray[1].gamma, 1.9944, 1e-4);
    EXPECT_NEAR(gray[2].gamma, 0.9944, 1e-4);
    EXPECT_NEAR(gray[3].gamma, 0.4094, 1e-4);
    EXPECT_EQ(gray[1].black, 0);
    EXPECT_EQ(gray[1].white, 255);

    const auto black = sampledLevelsRanges({30 / 255.0, 60 / 255.0, 90 / 255.0}, LevelsSample::black, start);
    EXPECT_NEAR(black[1].black, 30, 1e-9);
    EXPECT_NEAR(black[3].black, 90, 1e-9);
    std::vector<LevelRange> narrow = black;
    narrow[1].white = 100;
    EXPECT_NEAR(sampledLevelsRanges({1, 1, 1}, LevelsSample::black, narrow)[1].black, 99, 1e-9);

    // A gray sample on the black point leaves that channel's range as it was.
    std::vector<LevelRange> kept(4);
    kept[1] = {64, 1.5, 200, 10, 240};
    EXPECT_EQ(sampledLevelsRanges({64 / 255.0, 0.5, 0.5}, LevelsSample::gray, kept)[1], kept[1]);
    // Three ranges are padded rather than read past their end.
    EXPECT_EQ(sampledLevelsRanges({0.5, 0.5, 0.5}, LevelsSample::white, std::vector<LevelRange>(3)).size(), 4u);
}

} // namespace
} // namespace lv
