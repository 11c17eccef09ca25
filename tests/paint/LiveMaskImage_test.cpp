#include "paint/LiveMaskImage.h"
#include "paint/PaintEdits.h"
#include "support/LayerCommandFixture.h"

namespace lv {
namespace {

using test::blankImage;
using test::pixelLayer;

class MaskPreview : public test::LayerCommandTest {
protected:
    void SetUp() override { open({pixelLayer("A", 0, 0, 10, 10), pixelLayer("B", 20, 0, 10, 10)}); }
};

TEST_F(MaskPreview, LiveMaskImageShowsPaintedTilesOverTheMask)
{
    const gfx::ImageRef painted = blankImage(2, 2, gfx::PixelFormat::gray8); // black paint
    const std::vector<BrushPatch> patches = {{gfx::Rect(4, 4, 2, 2), painted}};

    const gfx::ImageRef noMask =
        liveMaskImage(layer("A"), 10, 10, gfx::Rect(0, 0, 10, 10), patches, layer("A").transform);
    ASSERT_TRUE(noMask);
    EXPECT_EQ(noMask->pixels().row(0)[0], 255); // white where nothing was painted
    EXPECT_EQ(noMask->pixels().row(4)[4], 0);
}

} // namespace
} // namespace lv
