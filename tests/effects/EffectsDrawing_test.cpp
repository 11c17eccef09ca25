// Effects in pictures that stand for the document: drawn at full size, and a
// layer whose effects cannot be rendered fails the picture.
#include "effects/EffectsDrawing.h"

#include "support/LayerCommandFixture.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

// Writes red and alpha only; green and blue keep what a new bitmap starts with.
gfx::ImageRef opaque(int w, int h)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->row(y)[4 * x] = 255, bitmap->row(y)[4 * x + 3] = 255;
    return std::move(*bitmap).intoImage();
}

// A 40 × 40 document with one layer whose top left corner is at (x, y).
CanvasDocument documentWith(const gfx::ImageRef& image, const LayerEffects& effects, double x, double y)
{
    ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{image, test::blankImage(1, 1), "Pixels", nullptr}, x, y);
    layer.effects = effects;
    CanvasDocument document;
    document.id = Uuid::random();
    document.width = 40;
    document.height = 40;
    document.layers = {layer};
    return document;
}

TEST(EffectsDrawing, DocumentPicturesCarryTheEffectsAtFullSize)
{
    LayerEffects e;
    e.colorOverlay = ColorOverlayEffect{};
    e.colorOverlay->blue = 1;
    e.stroke = StrokeEffect{};
    e.stroke->size = 3, e.stroke->green = 1;
    // The layer covers 15 to 24 both ways, and the 3-pixel stroke outside it covers 12 to 14. So
    // (20, 20) shows the blue overlay and (13, 20) the green stroke.
    const auto picture = flattenedDocument(documentWith(opaque(10, 10), e, 15, 15));
    ASSERT_TRUE(picture);
    const gfx::PixelView p = (*picture)->pixels();
    // Four bytes per pixel: row 20, column 20.
    const uint8_t* inside = p.row(20) + 4 * 20;
    EXPECT_EQ((std::array<int, 4>{inside[0], inside[1], inside[2], inside[3]}), (std::array<int, 4>{0, 0, 255, 255}));
    const uint8_t* ring = p.row(20) + 4 * 13;
    EXPECT_EQ((std::array<int, 4>{ring[0], ring[1], ring[2], ring[3]}), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST(EffectsDrawing, EffectsThatCannotBeRenderedFailThePicture)
{
    LayerEffects e;
    e.shadow = ShadowEffect{};
    // Lazy, so the test does not allocate 15000 × 15000 × 4 bytes, about 900 MB. The loader
    // returns an error if it is ever called.
    const auto huge = gfx::Image::makeLazy(15000, 15000, gfx::PixelFormat::rgba8Premultiplied, [] {
        return Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError>(unexpected(gfx::ImageError{}));
    });
    const auto picture = flattenedDocument(documentWith(*huge, e, 0, 0));
    ASSERT_FALSE(picture);
    // The failure must reach the caller as an error, not as a picture lacking its shadow.
    EXPECT_EQ(picture.error().code, RenderError::Code::bitmap);
}

} // namespace
} // namespace lv
