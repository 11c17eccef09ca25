// Curves against the same spline written as cubic Bézier segments, over every
// 8-bit level.
#include "adjustments/engine/Curves.h"

#include "AdjustmentTestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace lv {
namespace {

// The monotone Hermite spline restated: tangents as 2·d0·d1 / (d0 + d1), each
// segment as the Bézier curve with inner points a third of a tangent away.
double bezierCurve(const Curve& p, double x)
{
    const size_t n = p.size();
    if (!(x >= p.front().x)) return p.front().y;
    if (x >= p.back().x) return p.back().y;
    const auto slope = [&](size_t k) { return (p[k + 1].y - p[k].y) / (p[k + 1].x - p[k].x); };
    const auto tangent = [&](size_t k) {
        if (k == 0) return slope(0);
        if (k == n - 1) return slope(n - 2);
        const double a = slope(k - 1), b = slope(k);
        return a * b <= 0 ? 0.0 : 2 * a * b / (a + b);
    };
    const size_t k = static_cast<size_t>(
        std::upper_bound(p.begin(), p.end(), x, [](double v, const CurvePoint& q) { return v < q.x; }) - p.begin() - 1);
    const double h = p[k + 1].x - p[k].x, t = (x - p[k].x) / h, s = 1 - t;
    const double b0 = p[k].y, b1 = p[k].y + h * tangent(k) / 3, b2 = p[k + 1].y - h * tangent(k + 1) / 3, b3 = p[k + 1].y;
    return std::clamp(s * s * s * b0 + 3 * s * s * t * b1 + 3 * s * t * t * b2 + t * t * t * b3, 0.0, 255.0);
}

CurvesSettings withCurves(Curve rgb, Curve red = identityCurve(), Curve green = identityCurve(), Curve blue = identityCurve())
{
    CurvesSettings s;
    s.channels = {std::move(rgb), std::move(red), std::move(green), std::move(blue)};
    return s;
}

TEST(Curves, EveryLevelFollowsTheSpline)
{
    const CurvesSettings cases[] = {
        withCurves(identityCurve(), {{0, 0}, {128, 200}, {255, 255}}),
        withCurves({{0, 255}, {255, 0}}, {{0, 0}, {128, 200}, {255, 255}}),
        withCurves({{0, 10}, {60, 80}, {100, 80}, {180, 30}, {255, 250}}, identityCurve(), {{0, 0}, {40, 200}, {255, 220}}),
    };
    for (const CurvesSettings& s : cases)
        for (size_t c = 0; c < 4; ++c)
            for (int i = 0; i < 256; ++i) ASSERT_NEAR(evaluate(s, c, i), bezierCurve(s.channels[c], i), 1e-9) << c << " " << i;
}

TEST(Curves, ChannelCurveFirstThenTheRGBCurve)
{
    const CurvesSettings s = withCurves({{0, 255}, {255, 0}}, {{0, 0}, {128, 200}, {255, 255}});
    const gfx::ImageRef ramp = test::opaqueFixture("ramp.rgb", 256, 1);
    const auto out = applyCurves(ramp, s);
    ASSERT_TRUE(out);
    const uint8_t* in = ramp->pixels().data;
    const uint8_t* p = (*out)->pixels().data;
    for (int i = 0; i < 256; ++i) {
        const double red = 255 - bezierCurve(s.channels[1], in[4 * i]);
        EXPECT_NEAR(p[4 * i], red, 0.5 + 1e-6) << i;
        EXPECT_EQ(p[4 * i + 1], 255 - in[4 * i + 1]) << i;
        EXPECT_EQ(p[4 * i + 3], 255);
    }
}

TEST(Curves, EdgesOfTheSpline)
{
    const CurvesSettings flat = withCurves({{0, 0}, {100, 120}, {150, 120}, {255, 255}});
    for (double x = 100; x <= 150; x += 1) EXPECT_LE(evaluate(flat, 0, x), 120 + 1e-9) << x; // no overshoot
    const CurvesSettings red = withCurves(identityCurve(), {{0, 30}, {128, 200}, {255, 240}});
    EXPECT_EQ(evaluate(red, 1, -5), 30);
    EXPECT_EQ(evaluate(red, 1, 300), 240);
    EXPECT_EQ(evaluate(red, 1, std::nan("")), 30);
    EXPECT_DOUBLE_EQ(evaluate(red, 1, 128), 200);
}

TEST(Curves, CurvesThatBreakTheRuleAreInvalid)
{
    const gfx::ImageRef ramp = test::opaqueFixture("ramp.rgb", 256, 1);
    Curve tooMany;
    for (int i = 0; i < 33; ++i) tooMany.push_back({i * 255.0 / 32, 0});
    for (const CurvesSettings& s : {withCurves({{0.5, 0}, {255, 255}}), withCurves({{0, 0}, {9, 1}, {9, 2}, {255, 255}}),
                                    withCurves(tooMany)}) {
        const auto out = applyCurves(ramp, s);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().code, AdjustmentError::Code::invalid);
    }
    CurvesSettings three = withCurves(identityCurve());
    three.channels.pop_back();
    EXPECT_FALSE(applyCurves(ramp, three));
}

} // namespace
} // namespace lv
