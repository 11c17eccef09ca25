// The end of a free transform of a layer mask: a new placement, or the
// mask's pixels warped onto the quadrilateral.
#include "model/MaskPlacement.h"
#include "support/LayerCommandFixture.h"
#include "transform/MaskTransform.h"
#include "transform/TransformState.h"

namespace lv {
namespace {

using test::folderLayer;
using test::pixelLayer;

using Names = std::vector<std::string>;

int grayAt(const gfx::ImageRef& image, int x, int y) { return image->pixels().row(y)[x]; }

// A width × height gray mask whose pixels left of `split` are white.
LayerMask halfWhiteMask(int width, int height, int split)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::gray8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < split; ++x) bitmap->row(y)[x] = 255;
    const gfx::ImageRef image = std::move(*bitmap).intoImage();
    LayerMask mask;
    mask.asset = ImportedImage{image, image, "Layer Mask", nullptr};
    return mask;
}

class MaskCommands : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        open({pixelLayer("A", 0, 0, 10, 10), pixelLayer("B", 20, 0, 10, 10), folderLayer("F")});
        select({"A"});
    }
    void giveMask(const std::string& name, LayerMask mask)
    {
        session.updateDocument([&](CanvasDocument& d) {
            for (ImageLayer& l : d.layers)
                if (l.name == name) l.mask = mask;
        });
        session.history().reset();
    }
    gfx::ImageRef maskImage(const std::string& name) const { return layer(name).mask->asset.image; }
};

TEST_F(MaskCommands, MaskTransformsStoreOnlyARealPlacement)
{
    LayerMask mask = halfWhiteMask(10, 10, 5);
    mask.isLinked = false;
    LayerTransform elsewhere = layer("A").transform;
    elsewhere.origin = {5, 5};
    mask.placement = elsewhere;
    giveMask("A", mask);

    TransformEdit edit{id("A"), layer("A").transform, true, std::nullopt, std::nullopt, true, std::nullopt, false};
    commitMaskTransform(session, edit);
    EXPECT_EQ(undoNames(), (Names{"Transform Layer Mask"}));
    EXPECT_EQ(layer("A").mask->placement, std::nullopt); // back on the layer's own geometry
    commitMaskTransform(session, edit);
    EXPECT_EQ(undoNames().size(), 1u);
}

TEST_F(MaskCommands, DistortingAOnePixelMaskKeepsItsImage)
{
    giveMask("A", *uniformLayerMask(true));
    const gfx::ImageRef before = maskImage("A");
    const TransformEdit edit{id("A"), layer("A").transform, true, std::nullopt,
                             std::array<gfx::Point, 4>{gfx::Point{2, 1}, {30, 3}, {28, 20}, {0, 18}}, true,
                             std::nullopt, false};
    commitMaskTransform(session, edit);
    EXPECT_EQ(undoNames().back(), "Distort Layer Mask");
    EXPECT_EQ(maskImage("A"), before);
    LayerTransform box;
    box.origin = {0, 1};
    box.size = {30, 19};
    EXPECT_TRUE(layer("A").mask->placement->hasSameGeometry(box));
}

TEST_F(MaskCommands, DistortingWarpsThePixelsAndKeepsWhiteOutside)
{
    giveMask("A", halfWhiteMask(10, 10, 5)); // its border averages 127.5: white outside
    const TransformEdit edit{id("A"), layer("A").transform, true, std::nullopt,
                             std::array<gfx::Point, 4>{gfx::Point{5, 0}, {15, 0}, {20, 10}, {0, 10}}, true,
                             std::nullopt, false};
    commitMaskTransform(session, edit);
    ASSERT_EQ(undoNames(), (Names{"Distort Layer Mask"}));
    const gfx::ImageRef warped = maskImage("A");
    ASSERT_EQ(warped->width(), 20);
    EXPECT_EQ(grayAt(warped, 0, 0), 255);   // outside the quadrilateral
    EXPECT_EQ(grayAt(warped, 19, 0), 255);  // outside
    EXPECT_EQ(grayAt(warped, 6, 5), 255);   // the white half, inside
    EXPECT_EQ(grayAt(warped, 14, 5), 0);    // the black half, inside
    EXPECT_EQ(layer("A").mask->placement->size, (gfx::Size{20, 10}));
    EXPECT_EQ(transformState(session).maskDistortPreviewCache.get(), nullptr);
}

} // namespace
} // namespace lv
