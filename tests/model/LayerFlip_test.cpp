#include "model/LayerFlip.h"
#include "LayerListHelpers.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

LayerTransform box(double x, double y, double w, double h, double rotation = 0)
{
    LayerTransform t;
    t.origin = {x, y};
    t.size = {w, h};
    t.rotation = rotation;
    return t;
}

LayerMask maskOf(int width, int height, bool linked, std::optional<LayerTransform> placement = std::nullopt)
{
    LayerMask mask;
    mask.asset = ImportedImage{makeImage(width, height, gfx::PixelFormat::gray8), nullptr, "Layer Mask", nullptr};
    mask.isLinked = linked;
    mask.placement = placement;
    return mask;
}

TEST(LayerFlip, MirroredTransform)
{
    const LayerTransform t = box(100, 50, 200, 80, 30);
    const LayerTransform h = mirroredTransform(t, true, t.center().x);
    EXPECT_EQ(h.origin, (gfx::Point{100, 50}));
    EXPECT_TRUE(h.flipX);
    EXPECT_FALSE(h.flipY);
    EXPECT_EQ(h.rotation, -30);
    EXPECT_EQ(mirroredTransform(h, true, t.center().x), t);

    const LayerTransform v = mirroredTransform(t, false, 100);
    EXPECT_EQ(v.origin, (gfx::Point{100, 70})); // 200 - 50 - 80
    EXPECT_TRUE(v.flipY);
    // Two layers whose common box spans x = 0 ... 400: the one at 0 ... 100 moves to 300 ... 400.
    EXPECT_EQ(mirroredTransform(box(0, 0, 100, 10), true, 200).origin.x, 300);
}

TEST(LayerFlip, MaskPlacementsAfterALayerFlip)
{
    const LayerTransform t = box(10, 20, 100, 50);
    const LayerTransform placed = box(0, 0, 40, 40, 10);
    struct Case {
        const char* what;
        LayerMask mask;
        std::optional<LayerTransform> expected;
    };
    const LayerTransform flipped = mirroredTransform(t, true, 0);
    const Case cases[] = {
        {"unlinked without placement stays on the canvas", maskOf(8, 8, false), t},
        {"linked without placement follows the layer", maskOf(8, 8, true), std::nullopt},
        {"linked with placement moves with the layer", maskOf(8, 8, true, placed),
         placed.followingLayerChange(t, flipped)},
        {"a one-pixel mask keeps no placement", maskOf(1, 1, false, placed), std::nullopt},
    };
    for (const Case& c : cases) {
        CanvasDocument doc = makeDocument({makeLayer("A")});
        doc.layers[0].transform = t;
        doc.layers[0].mask = c.mask;
        flipLayers(doc, {doc.layers[0].id}, true, 0);
        EXPECT_EQ(doc.layers[0].transform, flipped) << c.what;
        EXPECT_EQ(doc.layers[0].mask->placement, c.expected) << c.what;
    }

    // Flipping back puts the unlinked mask's placement on the layer's own
    // geometry again, which is stored as none.
    CanvasDocument doc = makeDocument({makeLayer("A")});
    doc.layers[0].transform = t;
    doc.layers[0].mask = maskOf(8, 8, false);
    const double axis = t.center().x;
    flipLayers(doc, {doc.layers[0].id}, true, axis);
    flipLayers(doc, {doc.layers[0].id}, true, axis);
    EXPECT_EQ(doc.layers[0].transform, t);
    EXPECT_EQ(doc.layers[0].mask->placement, std::nullopt);
}

TEST(LayerFlip, CanvasFlipMovesLayersGuidesAndSelection)
{
    CanvasDocument doc = makeDocument({makeLayer("A"), makeFolder("F")});
    doc.width = 1000;
    doc.height = 600;
    doc.layers[0].transform = box(0, 10, 100, 20);
    doc.layers[0].isVisible = false;
    doc.layers[0].mask = maskOf(8, 8, true, box(50, 0, 10, 10));
    doc.layers[1].transform = box(0, 0, 1000, 600);
    doc.guides = {{Uuid::random(), CanvasGuide::Axis::vertical, 250}, {Uuid::random(), CanvasGuide::Axis::horizontal, 250}};
    gfx::Path path;
    path.addRect(gfx::Rect(10, 30, 10, 5));
    doc.selection = DocumentSelection{path, true, 2};

    CanvasDocument h = doc;
    flipCanvas(h, true);
    EXPECT_EQ(h.layers[0].transform.origin, (gfx::Point{900, 10}));
    EXPECT_TRUE(h.layers[0].transform.flipX); // hidden layers flip too
    EXPECT_EQ(h.layers[0].mask->placement->origin, (gfx::Point{940, 0}));
    EXPECT_TRUE(h.layers[1].transform.flipX); // and folders
    EXPECT_EQ(h.guides[0].position, 750);
    EXPECT_EQ(h.guides[1].position, 250);
    const gfx::Rect selected = h.selection->path.boundingBox();
    EXPECT_EQ(selected.minX(), 980);
    EXPECT_EQ(selected.maxX(), 990);
    EXPECT_EQ(selected.minY(), 30);
    EXPECT_EQ(h.selection->feather, 2);

    CanvasDocument v = doc;
    flipCanvas(v, false);
    EXPECT_EQ(v.layers[0].transform.origin, (gfx::Point{0, 570}));
    EXPECT_EQ(v.guides[0].position, 250);
    EXPECT_EQ(v.guides[1].position, 350);
    EXPECT_EQ(v.selection->path.boundingBox().minY(), 565);

    flipCanvas(h, true);
    EXPECT_EQ(h, doc); // a second flip restores every value
}

} // namespace
} // namespace lv
