#include "text/ShapeLayers.h"

#include "model/MaskPlacement.h"
#include "model/ShapeRendering.h"
#include "support/SessionFixtures.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::SessionFixture;

ImageLayer shapeLayer(int width, int height)
{
    LayerShapeStyle style;
    style.kind = ShapeKind::rectangle;
    style.blue = 1;
    style.cornerRadius = 6;
    const gfx::ImageRef image = *renderShapeImage(style, width, height);
    ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{image, image, "Rectangle", nullptr}, 4, 4);
    layer.shape = LayerShape{style, image};
    return layer;
}

// Resizes layer 0 through the free transform, as the canvas does.
void resize(EditorSession& s, double width, double height)
{
    TransformEdit edit;
    edit.layerID = s.document()->layers[0].id;
    edit.draft = s.document()->layers[0].transform;
    edit.draft.size = {width, height};
    transformState(s).transformEdit.set(edit);
    commitTransformEdit(s);
}

TEST(ShapeLayers, ATransformRendersTheShapeAtItsNewSize)
{
    SessionFixture f;
    installShapeLayerRendering(f.s());
    f.open({shapeLayer(40, 20)});
    resize(f.s(), 10.5, 20.4);
    const ImageLayer& layer = f.layer(0);
    ASSERT_TRUE(layer.asset && layer.shape);
    EXPECT_EQ(layer.asset->image->width(), 11);
    EXPECT_EQ(layer.asset->image->height(), 20);
    EXPECT_EQ(layer.asset->image, layer.shape->image) << "still live";
    EXPECT_EQ(layer.asset->name, "Rectangle");
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Transform Layer"}));

    // A size that rounds to the same pixels keeps the very image.
    const gfx::ImageRef before = layer.asset->image;
    resize(f.s(), 10.6, 19.6);
    EXPECT_EQ(f.layer(0).asset->image, before);
}

TEST(ShapeLayers, AMaskFollowingTheLayerKeepsItsPlaceInTheDocument)
{
    for (bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "mask with a placement" : "mask following the layer");
        SessionFixture f;
        ImageLayer layer = shapeLayer(40, 20);
        layer.mask = uniformLayerMask(true);
        const LayerTransform own{{0, 0}, {8, 8}};
        if (placed) layer.mask->placement = own;
        f.open({layer});
        const LayerTransform before = f.layer(0).transform;
        rerenderShapeLayer(f.s(), 0); // same size: nothing happens
        EXPECT_EQ(f.layer(0).mask->placement, placed ? std::optional(own) : std::nullopt);

        f.s().updateDocument([](CanvasDocument& d) { d.layers[0].transform.size = {80, 30}; });
        rerenderShapeLayer(f.s(), 0);
        EXPECT_EQ(f.layer(0).asset->image->width(), 80);
        LayerTransform expected = before;
        expected.size = {80, 30};
        EXPECT_EQ(f.layer(0).mask->placement, placed ? own : expected);
    }
}

TEST(ShapeLayers, PaintedOverShapesStayPixels)
{
    SessionFixture f;
    ImageLayer layer = shapeLayer(40, 20);
    layer.asset->image = test::makeImage(40, 20); // pixels replaced by another edit
    f.open({layer});
    const gfx::ImageRef pixels = f.layer(0).asset->image;
    f.s().updateDocument([](CanvasDocument& d) { d.layers[0].transform.size = {80, 30}; });
    rerenderShapeLayer(f.s(), 0);
    EXPECT_EQ(f.layer(0).asset->image, pixels);

    // A size beyond 200,000,000 pixels keeps the old picture, stretched.
    SessionFixture g;
    g.open({shapeLayer(40, 20)});
    const gfx::ImageRef live = g.layer(0).asset->image;
    g.s().updateDocument([](CanvasDocument& d) { d.layers[0].transform.size = {30000, 7000}; });
    rerenderShapeLayer(g.s(), 0);
    EXPECT_EQ(g.layer(0).asset->image, live);
}

} // namespace
} // namespace lv
