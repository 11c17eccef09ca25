// The brush's pixel steps against their formulas.

#include "kernels/paint/BrushKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace lv::kernels {
namespace {

TEST(BrushKernels, TheSoftProfileRunsFromOneAtTheCentreToNothingAtTheRim)
{
    EXPECT_EQ(brushFalloff(-1), 1);
    EXPECT_EQ(brushFalloff(0), 1);
    EXPECT_EQ(brushFalloff(1), 0);
    // A sample point of the profile and a point between two samples.
    const double rim = std::exp(-2.5);
    EXPECT_NEAR(brushFalloff(0.5), (std::exp(-2.5 * 0.25) - rim) / (1 - rim), 1e-12);
    const double a = (std::exp(-2.5 / 576.0) - rim) / (1 - rim);
    EXPECT_NEAR(brushFalloff(0.5 / 24), (1 + a) / 2, 1e-12);
}

TEST(BrushKernels, TipsHaveTheDiscsAreaAndASoftEdge)
{
    const auto hard = makeBrushTip(40, 1);
    const double area = std::accumulate(hard.begin(), hard.end(), 0.0) / 255.0;
    EXPECT_NEAR(area, M_PI * 400, M_PI * 4);
    const auto soft = makeBrushTip(40, 0);
    EXPECT_GE(soft[20 * 40 + 20], 250);
    EXPECT_EQ(soft[0], 0);
    for (int x = 21; x < 39; ++x) EXPECT_LE(soft[20 * 40 + x], soft[20 * 40 + x - 1]) << x;
    EXPECT_TRUE(makeBrushTip(0, 1).empty());
}

TEST(BrushKernels, CoverageCombinesByMaximumOrScreen)
{
    struct Case {
        uint8_t coverage, tip, lighten, screen;
    };
    const Case cases[] = {{0, 77, 77, 77}, {255, 10, 255, 255}, {128, 128, 128, 192}, {200, 0, 200, 200}};
    for (const Case& c : cases) {
        for (const CoverageCombine combine : {CoverageCombine::lighten, CoverageCombine::screen}) {
            uint8_t cov = c.coverage;
            const uint8_t tip = c.tip;
            stampCoverage(gfx::MutablePixelView::gray(&cov, 1, 1, 1), gfx::PixelView::gray(&tip, 1, 1, 1), combine);
            EXPECT_EQ(cov, combine == CoverageCombine::lighten ? c.lighten : c.screen) << int(c.coverage) << " " << int(c.tip);
        }
    }
}

TEST(BrushKernels, PaintEraseAndImagesMeetTheirFormulas)
{
    const uint8_t coverage[3] = {255, 128, 0};
    const uint8_t selection[3] = {255, 255, 255};
    const PaintRow half{coverage, selection, 3, 0.5f / 65025.0f};
    // Black at half strength over white.
    std::vector<uint8_t> white(12, 255);
    const float black[4] = {0, 0, 0, 255};
    paintColorRow(white.data(), half, black);
    EXPECT_EQ(white[0], 128);
    EXPECT_EQ(white[3], 255);
    EXPECT_EQ(white[4], 191); // a quarter
    EXPECT_EQ(white[8], 255);
    // Erasing 30 %.
    std::vector<uint8_t> red = {255, 0, 0, 255};
    const PaintRow eraser{coverage, nullptr, 1, 0.3f / 65025.0f};
    eraseRow(red.data(), eraser);
    EXPECT_EQ(red[3], 179);
    // A half-transparent image drawn over, and replacing.
    const uint8_t source[4] = {100, 0, 0, 100};
    std::vector<uint8_t> over = {0, 200, 0, 200}, replaced = over;
    const PaintRow full{coverage, nullptr, 1, 1.0f / 65025.0f};
    paintImageRow(over.data(), source, full, false, 1);
    paintImageRow(replaced.data(), source, full, true, 1);
    EXPECT_EQ(over, (std::vector<uint8_t>{100, 122, 0, 222}));
    EXPECT_EQ(replaced, (std::vector<uint8_t>{100, 0, 0, 100}));
}

} // namespace
} // namespace lv::kernels
