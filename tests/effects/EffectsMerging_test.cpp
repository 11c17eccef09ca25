// Merging bakes the layers' effects into the merged pixels as export draws
// them; effects that cannot be rendered fail the merge and change nothing.
#include "effects/EffectsDrawing.h"
#include "layers/MergeCommands.h"
#include "support/LayerCommandFixture.h"
#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace lv {
namespace {

using test::pixelLayer;

// The bytes go into a premultiplied bitmap as they are, so a colour with alpha below 255 has to be
// passed already multiplied.
ImageLayer solidLayer(std::string name, double x, double y, int w, int h, std::array<uint8_t, 4> rgba)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) std::memcpy(bitmap->row(row) + 4 * col, rgba.data(), 4);
    ImageLayer layer = ImageLayer::fromImportedImage(
        ImportedImage{std::move(*bitmap).intoImage(), test::blankImage(1, 1), "Pixels", nullptr}, x, y);
    layer.name = std::move(name);
    return layer;
}

// Widens the bytes to int, so that failures print numbers instead of characters. The point must
// lie inside the picture.
std::array<int, 4> pixel(const gfx::PixelView& p, int x, int y)
{
    const uint8_t* at = p.row(y) + 4 * x;
    return {at[0], at[1], at[2], at[3]};
}

class EffectsMerging : public test::LayerCommandTest {};

// Each case draws the document before the merge and again after it, and the two pictures must
// agree.
TEST_F(EffectsMerging, MergeDownBakesTheEffectsAsExportDrawsThem)
{
    LayerEffects shadow;
    shadow.shadow = ShadowEffect{};
    shadow.shadow->distance = 6, shadow.shadow->blur = 2, shadow.shadow->opacity = 1; // black, straight down
    LayerEffects stroke;
    stroke.stroke = StrokeEffect{};
    stroke.stroke->inside = true, stroke.stroke->size = 3, stroke.stroke->green = 1;
    struct Case {
        const char* name;
        LayerEffects effects;
        int x, y;                  // a pixel only the effect paints
        std::array<int, 4> colour; // ... and its colour there
        int tolerance;
    };
    // The top layer covers x 30 to 49 and y 20 to 39. A shadow 6 lower reaches about row 45, so
    // (40, 43) lies in it, softened by the blur and thus given more tolerance. (31, 30) is the
    // second column inside the edge, within the 3-pixel stroke.
    const Case cases[] = {
        {"drop shadow", shadow, 40, 43, {0, 0, 0, 255}, 8},  // below the top layer, inside the bottom one
        {"inside stroke", stroke, 31, 30, {0, 255, 0, 255}, 1}, // inside the top layer's edge
    };
    for (const Case& c : cases) {
        ImageLayer top = solidLayer("Top", 30, 20, 20, 20, {255, 0, 0, 255});
        top.effects = c.effects;
        open({solidLayer("Bottom", 10, 10, 60, 50, {255, 255, 255, 255}), top});
        // Has to be drawn before the merge, which replaces both layers.
        const auto exported = flattenedDocument(*session.document());
        ASSERT_TRUE(exported) << c.name;

        select({"Top"});
        // Only "Top" is selected, so it is merged with the layer below it.
        ASSERT_EQ(mergeLayers(session), CommandOutcome::done()) << c.name;
        ASSERT_EQ(layers().size(), 1u);
        // Effects left on the merged layer would be drawn a second time over the baked ones.
        EXPECT_FALSE(layers().front().effects) << c.name;
        const auto merged = flattenedDocument(*session.document(), {});
        ASSERT_TRUE(merged) << c.name;
        EXPECT_TRUE(test::picturesNear((*merged)->pixels(), (*exported)->pixels(), 1, std::string("merged-") + c.name));
        // The comparison above would also pass if both pictures lacked the effect; this pixel
        // proves it was painted.
        const std::array<int, 4> seen = pixel((*merged)->pixels(), c.x, c.y);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(seen[i], c.colour[i], c.tolerance) << c.name << " channel " << i;
    }
}

TEST_F(EffectsMerging, EffectsThatCannotBeRenderedFailTheMergeAndChangeNothing)
{
    // A shadow frame around a 15000-pixel square is over the effects' limit.
    ImageLayer huge = pixelLayer("Huge", 0, 0, 1, 1);
    // Swaps only the image of a 1 × 1 layer for one that claims 15000 pixels a side without
    // holding them.
    huge.asset->image = *gfx::Image::makeLazy(15000, 15000, gfx::PixelFormat::rgba8Premultiplied, [] {
        return Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError>(unexpected(gfx::ImageError{}));
    });
    huge.effects = LayerEffects{};
    huge.effects->shadow = ShadowEffect{};
    open({pixelLayer("Bottom"), huge});
    select({"Huge"});
    // A copy, not a reference, since the comparison below needs the state from before the merge.
    const CanvasDocument before = *session.document();
    const CommandOutcome merged = mergeLayers(session);
    // Unlike the effect commands, which refuse silently, a merge reports the refusal and must give
    // a reason.
    EXPECT_EQ(merged.kind(), CommandOutcome::Kind::refused);
    EXPECT_FALSE(merged.reason().empty());
    EXPECT_EQ(*session.document(), before);
    EXPECT_TRUE(undoNames().empty());
}

} // namespace
} // namespace lv
