#include "model/LayerTransform.h"

#include "JsonEdits.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace lv {
namespace {

constexpr double eps = 1e-9;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

LayerTransform box(double x, double y, double w, double h, double rotation = 0)
{
    LayerTransform t;
    t.origin = {x, y};
    t.size = {w, h};
    t.rotation = rotation;
    return t;
}

void expectNear(gfx::Point a, gfx::Point b, double tolerance = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

void expectSameMap(const gfx::AffineTransform& a, const gfx::AffineTransform& b, double tolerance = 1e-6)
{
    for (gfx::Point p : {gfx::Point{0, 0}, gfx::Point{1, 0}, gfx::Point{0, 1}, gfx::Point{0.3, 0.8}})
        expectNear(a.apply(p), b.apply(p), tolerance);
}

TEST(LayerTransform, RasterCornersLandOnTheBoxCornersAndFlipsMirrorThem)
{
    LayerTransform t = box(100, 50, 20, 40, 90);
    const auto c = t.corners();
    expectNear(c[0], {130, 60}); // top-left of the box turned a quarter clockwise
    const auto m = t.affineTransform(10, 20);
    expectNear(m.apply(gfx::Point{0, 0}), c[0]);
    expectNear(m.apply(gfx::Point{10, 0}), c[1]);
    expectNear(m.apply(gfx::Point{10, 20}), c[2]);
    expectNear(m.apply(gfx::Point{0, 20}), c[3]);

    t.flipX = true;
    const auto flipped = t.affineTransform(10, 20);
    expectNear(flipped.apply(gfx::Point{0, 0}), c[1]);
    expectNear(flipped.apply(gfx::Point{10, 20}), c[3]);
    // The flags address the raster, not the box.
    expectNear(t.documentPoint(0, 0), c[0]);
    expectNear(t.documentPoint(0.5, 0.5), t.center());
}

TEST(LayerTransform, RotationKeepsItsSignAndWinding)
{
    // -90 is used as -90 (fmod keeps the sign), equivalent to 270.
    expectNear(box(0, 0, 20, 10, -90).corners()[0], box(0, 0, 20, 10, 270).corners()[0]);
    // 370 draws like 10 but stays 370.
    LayerTransform turned = box(5, 6, 20, 10, 370);
    expectNear(turned.corners()[2], box(5, 6, 20, 10, 10).corners()[2]);
    EXPECT_EQ(turned.rotation, 370);
    EXPECT_NEAR(LayerTransform::fromAffine(turned.affineTransform(), turned).rotation, 370, eps);
}

TEST(LayerTransform, ContainsCountsTheBorderAsInside)
{
    struct Case { LayerTransform t; gfx::Point p; bool inside; };
    const Case cases[] = {
        {box(0, 0, 10, 10), {10, 10}, true},
        {box(0, 0, 10, 10), {0, 0}, true},
        {box(0, 0, 10, 10), {10.001, 5}, false},
        {box(0, 0, 10, 10), {5, -0.001}, false},
        // 20 × 10 turned a quarter: spans x 5...15, y -5...15 about (10, 5).
        {box(0, 0, 20, 10, 90), {15, 5}, true},
        {box(0, 0, 20, 10, 90), {15.01, 5}, false},
        {box(0, 0, 20, 10, 90), {10, 15}, true},
        {box(0, 0, 20, 10, 90), {10, 15.01}, false},
        {box(0, 0, 20, 10, 90), {1, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.t.contains(c.p), c.inside) << c.p.x << "," << c.p.y << " rot " << c.t.rotation;
}

TEST(LayerTransform, ValidityLimits)
{
    struct Case { LayerTransform t; bool valid; };
    const Case cases[] = {
        {box(0, 0, 1, 1), true},
        {box(-1'000'000, 1'000'000, 300'000, 300'000, 1e9), true},
        {box(0, 0, 0.5, 10), false},
        {box(0, 0, 10, 300'000.5), false},
        {box(1'000'000.5, 0, 10, 10), false},
        {box(0, -1'000'000.5, 10, 10), false},
        {box(nan, 0, 10, 10), false},
        {box(0, 0, inf, 10), false},
        {box(0, 0, 10, 10, nan), false},
        {box(0, 0, 10, 10, -inf), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.t.isValid(), c.valid) << c.t.origin.x << " " << c.t.origin.y << " " << c.t.size.width << " "
                                          << c.t.size.height << " " << c.t.rotation;
    EXPECT_TRUE(allFinite({}));
}

TEST(LayerTransform, EqualityAndGeometry)
{
    LayerTransform a = box(1, 2, 3, 4, 5);
    LayerTransform b = a;
    b.sampling = LayerSampling::nearest;
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.hasSameGeometry(b));
    b.flipY = true;
    EXPECT_FALSE(a.hasSameGeometry(b));
    LayerTransform n = box(nan, 0, 1, 1);
    EXPECT_NE(n, n);
}

TEST(LayerTransform, FollowingAMoveShiftsExactly)
{
    const LayerTransform layer = box(10, 20, 30, 40, 33);
    LayerTransform moved = layer;
    moved.origin = {10.7, 19.9};
    const LayerTransform dependent = box(0.1, 0.2, 7, 9, 12);

    const LayerTransform result = dependent.followingLayerChange(layer, moved);
    EXPECT_EQ(result.origin, dependent.origin + (moved.origin - layer.origin));
    EXPECT_TRUE(result.size == dependent.size && result.rotation == dependent.rotation);

    LayerTransform resampled = layer;
    resampled.sampling = LayerSampling::smooth;
    EXPECT_EQ(dependent.followingLayerChange(layer, resampled), dependent);
    EXPECT_EQ(dependent.followingLayerChange(layer, layer), dependent);
}

TEST(LayerTransform, FollowingAMirrorTurnsHalfwayAndFlipsTheOtherAxis)
{
    const LayerTransform layer = box(10, 20, 30, 40);
    LayerTransform mirrored = layer;
    mirrored.flipX = true;

    const LayerTransform result = layer.followingLayerChange(layer, mirrored);
    expectNear(result.origin, layer.origin);
    EXPECT_NEAR(result.size.width, 30, eps);
    EXPECT_NEAR(result.size.height, 40, eps);
    EXPECT_NEAR(std::fabs(result.rotation), 180, eps);
    EXPECT_FALSE(result.flipX);
    EXPECT_TRUE(result.flipY);
    expectSameMap(result.affineTransform(), mirrored.affineTransform()); // draws identically
}

TEST(LayerTransform, FollowingAResizeAndTurnKeepsTheRelativePlacement)
{
    const LayerTransform layer = box(0, 0, 100, 50, 10);
    LayerTransform changed = box(40, -20, 200, 100, 55);
    changed.flipY = true;
    LayerTransform dependent = box(20, 10, 30, 20, 370);
    dependent.sampling = LayerSampling::nearest;

    const LayerTransform result = dependent.followingLayerChange(layer, changed);
    const auto inverse = layer.affineTransform().inverted();
    ASSERT_TRUE(inverse);
    expectSameMap(result.affineTransform(),
                  dependent.affineTransform().concatenating(*inverse).concatenating(changed.affineTransform()));
    EXPECT_EQ(result.sampling, LayerSampling::nearest);
    EXPECT_LT(std::fabs(result.rotation - dependent.rotation), 180 + eps); // keeps its winding
}

TEST(LayerSampling, RawValuesParseExactly)
{
    EXPECT_EQ(rawValue(LayerSampling::nearest), "Nearest");
    EXPECT_EQ(rawValue(LayerSampling::smooth), "Smooth");
    EXPECT_EQ(rawValue(LayerSampling::high), "High quality");
    for (LayerSampling s : allLayerSamplings) EXPECT_EQ(parseLayerSampling(rawValue(s)), s);
    for (const char* raw : {"nearest", "High Quality", "Bilinear", ""}) EXPECT_FALSE(parseLayerSampling(raw)) << raw;
}

TEST(LayerTransformJson, RoundTripsThroughText)
{
    LayerTransform t = box(-12.25, 1e-7, 640.5, 0.1 + 0.2, -725.125);
    t.flipX = true;
    t.sampling = LayerSampling::nearest;
    const nlohmann::json j = test::written(t);
    EXPECT_EQ(j.size(), 6u);
    EXPECT_EQ(j["sampling"], "Nearest");
    EXPECT_EQ(j["origin"], nlohmann::json::array({-12.25, 1e-7}));
    const auto back = layerTransformFromJson(nlohmann::json::parse(j.dump()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, t);
}

TEST(LayerTransformJson, EveryMalformedKeyIsAnErrorNamingIt)
{
    const nlohmann::json valid = test::written(box(1, 2, 3, 4, 5));
    ASSERT_TRUE(layerTransformFromJson(valid));
    // Decoding checks types, not validity: a zero-sized box reads fine.
    ASSERT_TRUE(layerTransformFromJson(test::written(box(0, 0, 0, 0))));

    struct Case { const char* key; nlohmann::json value; bool remove; };
    const Case cases[] = {
        {"origin", nullptr, true},
        {"size", nullptr, true},
        {"rotation", nullptr, true},
        {"flipX", nullptr, true},
        {"flipY", nullptr, true},
        {"sampling", nullptr, true},
        {"origin", nlohmann::json::object({{"x", 1}, {"y", 2}}), false},
        {"origin", nlohmann::json::array({1}), false},
        {"origin", nlohmann::json::array({1, "2"}), false},
        {"size", nlohmann::json::array({1, 2, 3}), false},
        {"size", nullptr, false},
        {"rotation", "0", false},
        {"flipX", 1, false},
        {"flipY", "true", false},
        {"sampling", "Bilinear", false},
        {"sampling", "high quality", false},
        {"sampling", 2, false},
    };
    for (const Case& c : cases) {
        nlohmann::json j = valid;
        if (c.remove) j.erase(c.key);
        else j[c.key] = c.value;
        const auto decoded = layerTransformFromJson(j);
        ASSERT_FALSE(decoded) << c.key << " " << j.dump();
        EXPECT_NE(decoded.error().find(c.key), std::string::npos) << decoded.error();
    }
    EXPECT_FALSE(layerTransformFromJson(nlohmann::json::array()));
    EXPECT_FALSE(layerSamplingFromJson(nlohmann::json(1)));
}

} // namespace
} // namespace lv
