// The document picture fails rather than leaving a part out, and documents
// from damaged or hostile files draw or refuse without crashing.
#include "RenderTestPictures.h"

#include "model/LayerOrder.h"

#include <limits>


namespace lv::test {
namespace {

ImageLayer adjustmentLayer(AdjustmentKind kind, double opacity = 1)
{
    ImageLayer layer = ImageLayer::blank(std::string(rawValue(kind)), 1, 1);
    layer.adjustment = LayerAdjustment{};
    layer.adjustment->kind = kind;
    layer.opacity = opacity;
    return layer;
}

Expected<void, RenderError> drawInto(const CanvasDocument& doc, gfx::Context& context)
{
    return drawDocumentLayers(doc, context);
}

// An adjustment layer in a picture whose drawn area is over 200,000,000
// points (a large document drawn small) is applied, not skipped.
TEST(DocumentDrawing, AdjustmentAppliesWhateverTheDrawnArea)
{
    const Pixels picture = gradient(32, 32, 1, true);
    ImageLayer layer = pixelLayer(picture);
    layer.transform.size = {32000, 32000}; // the picture stretched over a 32,000-point square
    const CanvasDocument doc = document(30000, 30000, {layer, adjustmentLayer(AdjustmentKind::invert)});
    auto context = gfx::Context::make(32, 32, gfx::PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(context);
    context->scale(0.001, 0.001);
    ASSERT_TRUE(drawInto(doc, *context));
    const uint8_t* px = context->bitmap().data() + 4 * (16 * 32 + 16);
    const uint8_t* original = picture.at(16, 16);
    EXPECT_EQ(px[3], 255);
    EXPECT_NEAR(px[0], 255 - original[0], 2);
}

// What cannot be drawn is an error with the user's message, never a
// picture with the part left out.
TEST(DocumentDrawing, WhatCannotBeDrawnIsAnError)
{
    const Pixels picture = gradient(16, 16, 2, true);
    auto failing = gfx::Image::makeLazy(16, 16, gfx::PixelFormat::rgba8Premultiplied, [] {
        return Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError>(
            unexpected(gfx::ImageError{gfx::ImageError::Code::renderFailed, "gone"}));
    });
    ASSERT_TRUE(failing);
    ImageLayer broken = pixelLayer(picture);
    broken.asset->image = *failing;
    ImageLayer hiddenBroken = broken;
    hiddenBroken.id = Uuid::random();
    hiddenBroken.isVisible = false;
    ImageLayer masked = pixelLayer(picture);
    masked.maskSourceID = hiddenBroken.id;

    struct Case {
        const char* name;
        std::vector<ImageLayer> layers;
        RenderError::Code code;
    };
    ImageLayer badBlur = adjustmentLayer(AdjustmentKind::motionBlur);
    badBlur.adjustment->motionDistance = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"blur adjustment out of range", {pixelLayer(picture), badBlur}, RenderError::Code::adjustment},
        {"unreadable pixels", {broken}, RenderError::Code::pixels},
        {"unreadable live-mask source", {hiddenBroken, masked}, RenderError::Code::pixels},
    };
    for (const Case& c : cases) {
        auto context = gfx::Context::make(16, 16, gfx::PixelFormat::rgba8Premultiplied);
        ASSERT_TRUE(context);
        const auto drawn = drawInto(document(16, 16, c.layers), *context);
        ASSERT_FALSE(drawn) << c.name;
        EXPECT_EQ(drawn.error().code, c.code) << c.name;
        EXPECT_FALSE(drawn.error().message.empty()) << c.name;
    }
}

// Live masks that loop, a chain of them deeper than 256, 10,000 layers, a
// layer at the 300,000-pixel size limit and a 1 × 1 mask placed over the
// whole canvas: each draws, none allocates more than the picture's size.
TEST(DocumentDrawing, HostileDocumentsDraw)
{
    const Pixels small = gradient(4, 4, 3, true);
    std::vector<ImageLayer> layers;
    ImageLayer loopA = pixelLayer(small), loopB = pixelLayer(small);
    loopA.maskSourceID = loopB.id;
    loopB.maskSourceID = loopA.id;
    layers.push_back(loopA);
    layers.push_back(loopB);
    // Each link names the layer above it, so no clipping stack forms.
    std::vector<ImageLayer> chain(300, pixelLayer(small));
    for (size_t i = 0; i < chain.size(); ++i) chain[i].id = Uuid::random();
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].maskSourceID = chain[i + 1].id;
    layers.insert(layers.end(), chain.begin(), chain.end());
    while (layers.size() < maxDocumentLayers - 2) layers.push_back(pixelLayer(small, double(layers.size() % 60), 3));
    ImageLayer huge = pixelLayer(small);
    huge.transform.origin = {-150000, -150000};
    huge.transform.size = {300000, 300000};
    huge.opacity = 0.5;
    layers.push_back(huge);
    ImageLayer tinyMask = pixelLayer(gradient(64, 48, 4, true));
    tinyMask.mask = maskOf(grayRamp(1, 1));
    tinyMask.mask->placement = LayerTransform{{0, 0}, {64, 48}, 0, false, false, LayerSampling::high};
    layers.push_back(tinyMask);
    ASSERT_EQ(layers.size(), maxDocumentLayers);

    const Pixels out = flatten(document(64, 48, layers));
    // The loop's layers show nothing, the 1 × 1 black mask hides its layer,
    // and the huge layer covers everything at half strength.
    EXPECT_EQ(out.at(63, 47)[3], 128);
}

// A folder's or an adjustment layer's mask with a placement of its own (as
// a stroke past the mask's box leaves it) is laid there, not spread over the
// layer's box: the picture is the one of a layer whose box is that placement.
TEST(DocumentDrawing, AMaskPlacedApartFromItsFolderOrAdjustmentIsLaidWhereItIsPlaced)
{
    struct Case {
        const char* name;
        bool folder;
        double rotation;
    };
    const Case cases[] = {{"folder", true, 0}, {"turned folder", true, 30}, {"adjustment", false, 0},
                          {"turned adjustment", false, 30}};
    for (const Case& c : cases) {
        ImageLayer base = pixelLayer(gradient(60, 40, 1, true)), over = pixelLayer(gradient(60, 40, 2), 6, 4);
        ImageLayer masked = c.folder ? folderLayer() : adjustmentLayer(AdjustmentKind::invert, 0.7);
        const LayerTransform grown{{-4, -6}, {84, 64}, c.rotation};
        masked.transform = LayerTransform{{8, 6}, {60, 40}, c.rotation};
        masked.mask = maskOf(grayRamp(84, 64, 3));
        masked.mask->placement = grown;
        ImageLayer boxed = masked;
        boxed.transform = grown;
        boxed.mask->placement.reset();
        const auto stack = [&](const ImageLayer& layer) {
            ImageLayer inside = over;
            if (c.folder) inside.parentID = layer.id;
            return c.folder ? document(70, 50, {base, layer, inside}) : document(70, 50, {base, over, layer});
        };
        EXPECT_TRUE(near(flatten(stack(masked)), flatten(stack(boxed)), 0, c.name));
    }
}

} // namespace
} // namespace lv::test
