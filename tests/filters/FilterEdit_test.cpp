// The working image of a filter edit: grown by the blurs' margins (never
// shrunk) so the layer's pixels keep their place, grown to cover a region,
// refused beyond its limits before anything is allocated, and changed all
// together or not at all.
#include "filters/FilterEdit.h"

#include "support/LayerCommandFixture.h"
#include "support/PictureCompare.h"

#include <atomic>

namespace lv::test {
namespace {

ImageLayer layerAt(int w, int h, const LayerTransform& transform)
{
    ImageLayer layer = pixelLayer("Layer", 0, 0, w, h);
    layer.transform = transform;
    return layer;
}

std::shared_ptr<FilterEdit> edited(FilterKind kind, const ImageLayer& layer, FilterSettings settings = {},
                                   std::optional<gfx::Rect> region = std::nullopt)
{
    auto edit = makeFilterEdit(kind, layer, std::nullopt, settings, region);
    if (!edit) throw std::runtime_error(edit.error().message);
    return *edit;
}

TEST(FilterEdit, TheBlurMarginGrowsTheWorkingImageAroundTheLayerAndNeverShrinksIt)
{
    const LayerTransform t{{10, 20}, {100, 80}, 0, false, false, LayerSampling::high};
    const auto edit = edited(FilterKind::gaussianBlur, layerAt(100, 80, t));
    ASSERT_TRUE(edit->grownImage);
    EXPECT_EQ(edit->grownImage->width(), 110);
    EXPECT_EQ(edit->grownImage->height(), 90);
    EXPECT_EQ(edit->grownMargin, 5);
    EXPECT_EQ(edit->grownTransform, (LayerTransform{{5, 15}, {110, 90}, 0, false, false, LayerSampling::high}));
    EXPECT_EQ(edit->previewSourceVersion, 1u);
    EXPECT_EQ(edit->previewSource, edit->grownImage); // small enough to preview as it is

    edit->settings.radius = 10; // margin 32
    ASSERT_TRUE(ensureMargin(*edit));
    EXPECT_EQ(edit->grownImage->width(), 164);
    EXPECT_EQ(edit->grownImage->height(), 144);
    EXPECT_EQ(edit->previewSourceVersion, 2u);
    const gfx::ImageRef large = edit->grownImage;
    edit->settings.radius = 1;
    ASSERT_TRUE(ensureMargin(*edit));
    EXPECT_EQ(edit->grownImage, large);
    EXPECT_EQ(edit->previewSourceVersion, 2u);

    // The smallest radius still needs whole pixels: 0.3 + 2 rounds up to 3.
    FilterSettings fine;
    fine.radius = 0.1;
    EXPECT_EQ(edited(FilterKind::gaussianBlur, layerAt(100, 80, t), fine)->grownImage->width(), 106);
}

TEST(FilterEdit, AGrownLayerKeepsItsPixelsWhereTheyWereUnderRotationAndFlips)
{
    const LayerTransform t{{-30, 12}, {50, 20}, 33, true, false, LayerSampling::smooth};
    const auto edit = edited(FilterKind::motionBlur, layerAt(25, 10, t)); // margin 7 pixels of the image
    ASSERT_TRUE(edit->grownTransform);
    const gfx::AffineTransform before = t.affineTransform(25, 10);
    const gfx::AffineTransform after = edit->grownTransform->affineTransform(edit->grownImage->width(), edit->grownImage->height());
    const double m = edit->grownMargin;
    for (const gfx::Point p : {gfx::Point{0, 0}, gfx::Point{25, 10}, gfx::Point{3.5, 7}}) {
        const gfx::Point a = before.apply(p), b = after.apply(gfx::Point{p.x + m, p.y + m});
        EXPECT_NEAR(a.x, b.x, 1e-9);
        EXPECT_NEAR(a.y, b.y, 1e-9);
    }
    EXPECT_EQ(edit->mapping, after);
}

TEST(FilterEdit, KindsWithoutAMarginWorkOnTheLayerImageUnlessARegionMustBeCovered)
{
    const LayerTransform t{{0, 0}, {40, 30}, 0, false, false, LayerSampling::high};
    const ImageLayer layer = layerAt(40, 30, t);
    for (FilterKind kind : {FilterKind::addNoise, FilterKind::curves, FilterKind::vignette}) {
        const auto edit = edited(kind, layer, {}, gfx::Rect(5, 5, 10, 10)); // inside the layer
        EXPECT_FALSE(edit->grownImage) << rawValue(kind);
        EXPECT_EQ(edit->grownMargin, 0);
        EXPECT_EQ(edit->previewSource, layer.asset->image);
        EXPECT_EQ(edit->previewSourceVersion, 0u);
    }
    // A region beyond the layer (a vignette framed on the canvas) is covered.
    const auto covering = edited(FilterKind::vignette, layer, {}, gfx::Rect(-10, 0, 100, 30));
    ASSERT_TRUE(covering->grownImage);
    EXPECT_EQ(covering->grownImage->width(), 100);
    EXPECT_EQ(covering->grownTransform->origin, (gfx::Point{-10, 0}));
}

TEST(FilterEdit, AGrowthWhosePreviewSourceCannotBeMadeChangesNothing)
{
    const LayerTransform t{{0, 0}, {40, 30}, 0, false, false, LayerSampling::high};
    const auto edit = edited(FilterKind::gaussianBlur, layerAt(40, 30, t));
    const FilterEdit before = *edit;
    const PreviewSourceMaker failing = [](FilterKind, const gfx::ImageRef&, const LayerTransform&)
        -> Expected<PreviewSource, FilterError> { return unexpected(FilterError::render()); };
    edit->settings.radius = 20;
    const auto grown = ensureMargin(*edit, failing);
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error().message, gfx::renderFailedMessage);
    // The image, its placement, its margin and its preview source still match.
    EXPECT_EQ(edit->grownImage, before.grownImage);
    EXPECT_EQ(edit->grownTransform, before.grownTransform);
    EXPECT_EQ(edit->grownMargin, before.grownMargin);
    EXPECT_EQ(edit->mapping, before.mapping);
    EXPECT_EQ(edit->previewSource, before.previewSource);
    EXPECT_EQ(edit->previewMapping, before.previewMapping);
    EXPECT_EQ(edit->previewSourceVersion, before.previewSourceVersion);
    // Apply pairs the working image with its own mapping.
    const FilterJob job = makeCommitJob(*edit);
    EXPECT_EQ(job.image, before.grownImage);
    EXPECT_EQ(job.mapping, before.mapping);
}

TEST(FilterEdit, WorkingImagesBeyondTheLimitsAreRefusedBeforeAnythingIsAllocated)
{
    // A layer image that would fill 800 MB: it is never produced.
    std::atomic<int> produced{0};
    auto huge = gfx::Image::makeLazy(15'000, 13'334, gfx::PixelFormat::rgba8Premultiplied,
                                     [&]() -> Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError> {
                                         ++produced;
                                         return unexpected(gfx::ImageError{});
                                     });
    ASSERT_TRUE(huge);
    FilterEdit edit;
    edit.original.image = *huge;
    edit.transform = LayerTransform{{0, 0}, {15'000, 13'334}, 0, false, false, LayerSampling::high};
    edit.settings.radius = 250; // a margin of 752 on 200 megapixels
    const auto grown = ensureMargin(edit);
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error().code, FilterError::Code::tooLarge);
    EXPECT_EQ(produced.load(), 0);
    EXPECT_FALSE(edit.grownImage);

    // A side beyond 30,000: a 29,995-pixel-wide strip and a margin of 5.
    ImageLayer strip = pixelLayer("Strip", 0, 0, 29'995, 2);
    auto refused = makeFilterEdit(FilterKind::gaussianBlur, strip, std::nullopt, {}, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, FilterError::Code::tooLarge);
    EXPECT_NE(refused.error().message.find("-megapixel document limit."), std::string::npos);
}

// The growth made away from the edit: the working image for a margin is the
// middle of a reserve grown twice as far, the same pixels and placement a
// growth to exactly that margin draws, and a later margin within the reserve
// is cut from it without drawing the layer again.
TEST(FilterEdit, AWorkingImageCutFromTheReserveIsTheOneAGrowthToItsMarginDraws)
{
    const LayerTransform t{{10, 20}, {50, 40}, 15, true, false, LayerSampling::high};
    ImageLayer layer = layerAt(100, 80, t);
    auto bitmap = gfx::Bitmap::make(100, 80, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = uint8_t(x * 2), p[1] = uint8_t(y * 3), p[2] = uint8_t(x + y), p[3] = 255;
        }
    layer.asset->image = std::move(*bitmap).intoImage();

    gfx::ImageRef reserve;
    int64_t reserveMargin = 0;
    for (const double radius : {1.0, 2.0, 10.0}) { // margins 5, 8 (from the reserve of 10), 32 (a new reserve)
        SCOPED_TRACE(radius);
        FilterSettings settings;
        settings.radius = radius;
        const auto exact = edited(FilterKind::gaussianBlur, layer, settings);
        const int64_t margin = int64_t(exact->grownMargin);
        auto grown = growWorkingImage(FilterKind::gaussianBlur, *layer.asset, t, reserve, reserveMargin, margin,
                                      marginAhead(*layer.asset->image, margin));
        ASSERT_TRUE(grown);
        EXPECT_EQ(grown->reserve == reserve, reserveMargin >= margin);
        EXPECT_EQ(grown->reserveMargin, reserveMargin >= margin ? reserveMargin : 2 * margin);
        EXPECT_EQ(grown->margin, margin);
        EXPECT_EQ(grown->transform, *exact->grownTransform);
        EXPECT_TRUE(picturesNear(grown->image->pixels(), exact->grownImage->pixels(), 0, "cut-working-image"));
        EXPECT_TRUE(picturesNear(grown->source.image->pixels(), exact->previewSource->pixels(), 0, "cut-preview-source"));
        EXPECT_EQ(grown->source.previewMapping, exact->previewMapping);
        reserve = grown->reserve;
        reserveMargin = grown->reserveMargin;
    }

    // Ahead only as far as the limits allow; a margin beyond them is refused.
    ImageLayer strip = pixelLayer("Strip", 0, 0, 29'900, 2);
    EXPECT_EQ(marginAhead(*strip.asset->image, 30), 50);
    EXPECT_EQ(growWorkingImage(FilterKind::gaussianBlur, *strip.asset, strip.transform, nullptr, 0, 51, 51).error().code,
              FilterError::Code::tooLarge);
}

} // namespace
} // namespace lv::test
