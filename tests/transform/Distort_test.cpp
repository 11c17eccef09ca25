#include "transform/Distort.h"

#include "history/HistoryCommands.h"
#include "support/SessionFixtures.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using Corners = std::array<gfx::Point, 4>;

gfx::ImageRef opaque(int width, int height)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y) std::fill_n(bitmap->row(y), 4 * width, uint8_t(255));
    return std::move(*bitmap).intoImage();
}

gfx::ImageRef gray(int width, int height, uint8_t value)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::gray8);
    for (int y = 0; y < height; ++y) std::fill_n(bitmap->row(y), width, value);
    return std::move(*bitmap).intoImage();
}

struct DistortTest : ::testing::Test {
    test::SessionFixture f;
    EditorSession& s() { return f.s(); }
    ImageLayer layer()
    {
        ImageLayer l = test::makeBoxLayer("Sign", 10, 10, 20, 10);
        l.asset->image = opaque(20, 10);
        l.opacity = 0.5;
        l.effects = LayerEffects{};
        l.effects->stroke = StrokeEffect{};
        return l;
    }
    void openDistort()
    {
        beginTransformEdit(s(), true);
        beginDistort(s());
        ASSERT_TRUE(transformState(s()).transformEdit.get()->corners);
    }
    const TransformEdit& edit() { return *transformState(s()).transformEdit.get(); }
};

TEST_F(DistortTest, EnteringAndDraggingCorners)
{
    f.open({layer()});
    openDistort();
    EXPECT_TRUE(edit().persistent);
    EXPECT_EQ(*edit().corners, (Corners{gfx::Point{10, 10}, {30, 10}, {30, 20}, {10, 20}}));
    const Corners before = *edit().corners;
    beginDistort(s()); // already distorting: nothing
    EXPECT_EQ(*edit().corners, before);
    setDistortCorners(s(), {gfx::Point{0, 0}, {10, 0}, {20, 0}, {0, 10}}); // P0, P1, P2 on one line
    EXPECT_EQ(*edit().corners, before);
    const Corners concave{gfx::Point{0, 0}, {40, 0}, {15, 8}, {0, 30}};
    setDistortCorners(s(), concave);
    EXPECT_EQ(*edit().corners, concave);
}

// One "Distort" step; the layer keeps everything but its pixels, frame and
// mask, effects included; text and shape go (their re-render would undo the
// warp); undo brings the document back.
TEST_F(DistortTest, CommitIsOneStepThatKeepsTheLayersOtherFields)
{
    ImageLayer sign = layer();
    sign.text = LayerText{};
    sign.mask = LayerMask{ImportedImage{gray(20, 10, 200), gray(1, 1, 200), "Layer Mask", nullptr}, true, std::nullopt, true};
    f.open({sign});
    const CanvasDocument before = *s().document();
    openDistort();
    setDistortCorners(s(), {gfx::Point{10, 10}, {50, 10}, {50, 30}, {10, 20}});
    commitTransformEdit(s());
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Distort"});
    const ImageLayer& warped = s().document()->layers[0];
    EXPECT_EQ(warped.name, "Sign");
    EXPECT_EQ(warped.opacity, 0.5);
    EXPECT_TRUE(warped.effects && warped.effects->stroke);
    EXPECT_FALSE(warped.text);
    EXPECT_EQ(warped.transform.origin, (gfx::Point{10, 10}));
    EXPECT_EQ(warped.transform.size, (gfx::Size{40, 20}));
    EXPECT_EQ(warped.transform.rotation, 0);
    ASSERT_TRUE(warped.mask);
    EXPECT_EQ(warped.mask->asset.image->width(), warped.asset->image->width());
    EXPECT_EQ(warped.mask->asset.image->height(), warped.asset->image->height());
    EXPECT_FALSE(warped.mask->placement);
    undo(s());
    EXPECT_EQ(*s().document(), before);
}

TEST_F(DistortTest, TooLargeQuadLeavesTheLayerAndSaysWhy)
{
    ImageLayer sign = layer();
    sign.mask = LayerMask{ImportedImage{gray(20, 10, 255), gray(1, 1, 255), "Layer Mask", nullptr}, true, std::nullopt, false};
    f.open({sign});
    const CanvasDocument before = *s().document();
    openDistort();
    setDistortCorners(s(), {gfx::Point{0, 0}, {30'001, 0}, {30'001, 10}, {0, 10}});
    commitTransformEdit(s());
    EXPECT_EQ(*s().document(), before);
    EXPECT_TRUE(f.undoNames().empty());
    ASSERT_TRUE(s().notices.brushError.get());
    EXPECT_NE(s().notices.brushError.get()->find("megapixel"), std::string::npos);

    // An unlinked mask stays where it was in the document.
    openDistort();
    setDistortCorners(s(), {gfx::Point{10, 10}, {40, 12}, {40, 22}, {10, 20}});
    commitTransformEdit(s());
    const ImageLayer& warped = s().document()->layers[0];
    ASSERT_TRUE(warped.mask && warped.mask->placement);
    EXPECT_EQ(*warped.mask->placement, before.layers[0].transform);
    EXPECT_EQ(warped.mask->asset.image, before.layers[0].mask->asset.image);
}

TEST_F(DistortTest, PreviewIsKeptWhileNothingChanges)
{
    f.open({layer()});
    openDistort();
    setDistortCorners(s(), {gfx::Point{10, 10}, {50, 10}, {50, 30}, {10, 20}});
    const auto first = distortPreview(s(), s().document()->layers[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->transform.size, (gfx::Size{40, 20}));
    EXPECT_EQ(distortPreview(s(), s().document()->layers[0])->image, first->image);
    setDistortCorners(s(), {gfx::Point{10, 10}, {51, 10}, {50, 30}, {10, 20}});
    EXPECT_NE(distortPreview(s(), s().document()->layers[0])->image, first->image);
}

} // namespace
} // namespace lv
