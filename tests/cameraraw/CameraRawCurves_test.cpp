#include "cameraraw/CameraRawCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

TEST(CameraRawCurves, ParametricCurveFollowsItsRegions)
{
    CameraRawCurveSettings flat;
    for (double x : {-0.5, 0.0, 0.3, 1.0, 1.7}) EXPECT_EQ(parametricCurve(flat, x), x);

    CameraRawCurveSettings shadows;
    shadows.shadows = 100;
    EXPECT_NEAR(parametricCurve(shadows, 0.125), 0.2008, 1e-4);
    CameraRawCurveSettings highlights;
    highlights.highlights = 100;
    EXPECT_NEAR(parametricCurve(highlights, 0.875), 0.9720, 1e-4);
    // Shadows leave the tones above their split alone.
    EXPECT_NEAR(parametricCurve(shadows, 0.75), 0.75, 1e-9);
}

TEST(CameraRawCurves, PointCurvesUseTheCurvesSpline)
{
    EXPECT_EQ(evaluateCurvePoints({{0.5, 0.2}}, 0.7), 0.7);
    const auto identity = pointCurveTable(identityCameraRawCurve());
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(identity[size_t(i)], i / 255.0, 1e-6);
    const CameraRawCurve lifted = {{0, 0.1}, {1, 0.9}};
    EXPECT_NEAR(evaluateCurvePoints(lifted, 0.5), 0.5, 1e-9);
    EXPECT_NEAR(evaluateCurvePoints(lifted, 0), 0.1, 1e-9);

    // The combined table runs the parametric curve first, then the RGB points.
    CameraRawCurveSettings c;
    c.darks = 40;
    c.rgb = lifted;
    const auto table = combinedCurveTable(c);
    for (int i : {0, 64, 128, 200, 255})
        EXPECT_NEAR(table[size_t(i)], evaluateCurvePoints(lifted, parametricCurve(c, i / 255.0)), 1e-6);
}

TEST(CameraRawCurves, RegionsNudgesBandsAndHues)
{
    const CameraRawCurveSettings c;
    EXPECT_EQ(parametricRegion(c, 0.24), CameraRawCurveRegion::shadows);
    EXPECT_EQ(parametricRegion(c, 0.25), CameraRawCurveRegion::darks);
    EXPECT_EQ(parametricRegion(c, 0.5), CameraRawCurveRegion::lights);
    EXPECT_EQ(parametricRegion(c, 0.75), CameraRawCurveRegion::highlights);

    CameraRawCurveSettings n;
    n.rgb = {{0, 0}, {0.5, 0.4}, {1, 1}};
    EXPECT_EQ(nudgingPoint(n, CameraRawPointChannel::rgb, 0.45, 0.7).rgb[1], (CurvePoint{0.5, 1}));
    const auto tie = nudgingPoint(n, CameraRawPointChannel::rgb, 0.25, 0.3).rgb;
    EXPECT_EQ(tie[0], (CurvePoint{0, 0.3}));
    EXPECT_EQ(tie[1], (CurvePoint{0.5, 0.4}));

    const auto w15 = mixerBandWeights(15);
    EXPECT_DOUBLE_EQ(w15[0], 0.625);
    EXPECT_DOUBLE_EQ(w15[1], 0.625);
    EXPECT_EQ(w15[2], 0);
    const auto w350 = mixerBandWeights(350);
    EXPECT_DOUBLE_EQ(w350[0], 0.75);
    EXPECT_EQ(w350[7], 0);

    EXPECT_EQ(cameraRawHue(1, 0, 0), 0);
    EXPECT_EQ(cameraRawHue(0, 0, 1), 240);
    EXPECT_EQ(cameraRawHue(1, 0, 1), 300);
    EXPECT_EQ(cameraRawHue(1, 1, 0), 60);
    EXPECT_EQ(cameraRawHue(0.4, 0.4, 0.4), 0);
}

// A point dragged onto its neighbour's limit must survive normalising with
// the same number of points, or the next drag step would hold another point.
TEST(CameraRawCurves, ADraggedPointKeepsThePointCountAtItsNeighbourLimit)
{
    const CameraRawCurve start = {{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}};
    for (double x : {0.0, 0.3, 0.59, 0.6, 0.61, 0.95, 1.2}) {
        const CameraRawCurve dragged = draggingCurvePoint(start, 1, x, 0.5);
        const CameraRawCurve normal = normalizedCurvePoints(dragged);
        ASSERT_EQ(normal.size(), start.size()) << "x " << x;
        EXPECT_EQ(normal[2], start[2]) << "the neighbour stays put, x " << x;
        EXPECT_EQ(normal[1].y, 0.5);
    }
    // The ends slide only up and down.
    EXPECT_EQ(draggingCurvePoint(start, 0, 0.4, 0.2)[0], (CurvePoint{0, 0.2}));
    EXPECT_EQ(draggingCurvePoint(start, 7, 0.4, 0.2), start);
}

} // namespace
} // namespace lv
