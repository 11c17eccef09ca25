// The processor effects renderer: frame sizes, the stroke ring against an
// independent square dilate/erode, shadows against a double-precision
// Gaussian, the shared cache, and refusals.
#include "effects/engine/LayerEffectsRenderer.h"

#include "kernels/blur/GaussianBlur.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

namespace R = LayerEffectsRenderer;

// An opaque white shape (a rectangle and a diagonal notch) with a soft edge
// column, in a w × h premultiplied image.
gfx::ImageRef shapeImage(int w = 40, int h = 30)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t a = (x >= 8 && x < 30 && y >= 6 && y < 24 && x - y < 16) ? 255 : 0;
            if (x == 7 && y >= 6 && y < 24) a = 100;
            for (int i = 0; i < 4; ++i) bitmap->row(y)[4 * x + i] = a;
        }
    return std::move(*bitmap).intoImage();
}

std::vector<uint8_t> alphaFrame(const gfx::ImageRef& image, int64_t ox, int64_t oy, int64_t W, int64_t H)
{
    std::vector<uint8_t> f(size_t(W * H), 0);
    const gfx::PixelView p = image->pixels();
    for (int64_t y = 0; y < int64_t(p.height); ++y)
        for (int64_t x = 0; x < int64_t(p.width); ++x)
            if (x + ox >= 0 && x + ox < W && y + oy >= 0 && y + oy < H) f[size_t((y + oy) * W + x + ox)] = p.row(y)[4 * x + 3];
    return f;
}

int maxDifference(const CoverageFrame& ours, const std::vector<uint8_t>& expected)
{
    int most = 0;
    for (int64_t i = 0; i < ours.width * ours.height; ++i)
        most = std::max(most, std::abs(int(ours.values[size_t(i)]) - int(expected[size_t(i)])));
    return most;
}

TEST(LayerEffectsRenderer, FrameGrowsByTheMarginOfTheOuterEffects)
{
    R::clearCache();
    const gfx::ImageRef image = shapeImage();
    struct Case {
        LayerEffects effects;
        int margin;
    };
    LayerEffects shadow, inner, outside, glow;
    shadow.shadow = ShadowEffect{};
    shadow.shadow->distance = 10, shadow.shadow->blur = 5;
    inner.colorOverlay = ColorOverlayEffect{}, inner.innerGlow = InnerGlowEffect{}, inner.innerShadow = InnerShadowEffect{};
    inner.stroke = StrokeEffect{}, inner.stroke->inside = true, inner.stroke->size = 20;
    outside.stroke = StrokeEffect{}, outside.stroke->size = 2.5;
    glow.outerGlow = OuterGlowEffect{}, glow.outerGlow->size = 3.2;
    for (const Case& c : {Case{shadow, 27}, Case{inner, 2}, Case{outside, 5}, Case{glow, 12}}) {
        const auto r = R::render(image, nullptr, c.effects);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->inset, c.margin);
        EXPECT_EQ(r->image->width(), 40 + 2 * c.margin);
        EXPECT_EQ(r->image->height(), 30 + 2 * c.margin);
    }
}

TEST(LayerEffectsRenderer, StrokeRingIsASquareDilateOrErodeLessTheShape)
{
    const gfx::ImageRef image = shapeImage();
    const int64_t W = 60, H = 50, M = 10;
    const std::vector<uint8_t> a = alphaFrame(image, M, M, W, H);
    for (const bool inside : {false, true})
        for (const double size : {0.3, 2.5, 7.0}) {
            StrokeEffect stroke;
            stroke.size = size, stroke.inside = inside;
            const auto ring = R::strokeCoverage(image->pixels(), stroke, {double(M), double(M)}, W, H);
            ASSERT_TRUE(ring);
            const int64_t r = std::max<int64_t>(1, std::lround(size));
            std::vector<uint8_t> expected(a.size());
            for (int64_t y = 0; y < H; ++y)
                for (int64_t x = 0; x < W; ++x) {
                    int moved = inside ? 255 : 0;
                    for (int64_t v = y - r; v <= y + r; ++v)
                        for (int64_t u = x - r; u <= x + r; ++u) {
                            const int s = (u < 0 || v < 0 || u >= W || v >= H) ? 0 : a[size_t(v * W + u)];
                            moved = inside ? std::min(moved, s) : std::max(moved, s);
                        }
                    const int own = a[size_t(y * W + x)];
                    expected[size_t(y * W + x)] = uint8_t(std::max(0, inside ? own - moved : moved - own));
                }
            EXPECT_EQ(maxDifference(*ring, expected), 0) << "size " << size << " inside " << inside;
        }
}

TEST(LayerEffectsRenderer, ShadowCoverageIsWithinOneLevelOfATrueGaussianAndFollowsTheAngle)
{
    const gfx::ImageRef image = shapeImage();
    const int64_t W = 80, H = 70, M = 20;
    struct Case {
        double angle;
        int64_t dx, dy;
    };
    for (const Case c : {Case{90, 0, 5}, Case{0, -5, 0}, Case{180, 5, 0}})
        for (const double blur : {0.0, 3.0, 9.0}) {
            const gfx::Point offset = shadowOffset(c.angle, 5);
            const auto ours = R::coverage(image->pixels(), gfx::Point{double(M), double(M)} + offset, W, H, blur);
            ASSERT_TRUE(ours);
            const auto expected = kernels::reference::gaussianBlur(alphaFrame(image, M + c.dx, M + c.dy, W, H), W, H, 1,
                                                                   blur / 2, kernels::BlurEdges::extend);
            EXPECT_LE(maxDifference(*ours, expected), 1) << "angle " << c.angle << " blur " << blur;
        }
}

TEST(LayerEffectsRenderer, EffectLayersPaintInOrderThroughTheirCoverage)
{
    R::clearCache();
    LayerEffects e;
    e.colorOverlay = ColorOverlayEffect{};
    e.colorOverlay->blue = 1, e.colorOverlay->opacity = 0.5;
    const auto r = R::render(shapeImage(), nullptr, e);
    ASSERT_TRUE(r);
    const gfx::PixelView p = r->image->pixels();
    const uint8_t* inside = p.row(2 + 10) + 4 * (2 + 12);
    EXPECT_EQ(inside[0], 128);
    EXPECT_EQ(inside[1], 128);
    EXPECT_EQ(inside[2], 255);
    EXPECT_EQ(inside[3], 255);
    const uint8_t* outside = p.row(1) + 4;
    EXPECT_EQ(outside[3], 0);
}

// The picture in parts: behind, the layer's pixels over it, the effects over
// the pixels times the pixels' alpha over them, recomposed here as a canvas
// does, give the picture; one effect over the pixels exactly (rounding),
// several within their stated bound where the alpha is partial only.
TEST(LayerEffectsRenderer, InPartsTheyRecomposeThePicture)
{
    LayerEffects overlay;
    overlay.colorOverlay = ColorOverlayEffect{};
    overlay.colorOverlay->green = 1, overlay.colorOverlay->opacity = 0.5;
    LayerEffects glow;
    glow.innerGlow = InnerGlowEffect{};
    glow.innerGlow->size = 4;
    LayerEffects shadow;
    shadow.innerShadow = InnerShadowEffect{};
    shadow.innerShadow->distance = 3, shadow.innerShadow->blur = 2, shadow.innerShadow->opacity = 1;
    LayerEffects stroke;
    stroke.stroke = StrokeEffect{};
    stroke.stroke->inside = true, stroke.stroke->size = 2, stroke.stroke->red = 1;
    LayerEffects overlayAndShadow = shadow;
    overlayAndShadow.colorOverlay = overlay.colorOverlay;
    overlayAndShadow.shadow = ShadowEffect{};
    overlayAndShadow.shadow->distance = 4, overlayAndShadow.shadow->blur = 2;
    LayerEffects behindOnly;
    behindOnly.outerGlow = OuterGlowEffect{};
    const struct {
        const char* name;
        const LayerEffects& effects;
        int partialAlphaLevels; // allowed where the layer's alpha is neither 0 nor 255
    } cases[] = {
        {"colour overlay", overlay, 1},
        {"inner glow", glow, 1},
        {"inner shadow", shadow, 1},
        {"inside stroke", stroke, 1},
        {"overlay, inner and drop shadow", overlayAndShadow, 32}, // ¼ × 0.5 × 1 of 255 (18 measured)
        {"an outer glow alone", behindOnly, 1},
    };
    const gfx::ImageRef image = shapeImage();
    for (const auto& c : cases) {
        const auto parts = renderLayerEffectsInParts(image, nullptr, c.effects);
        ASSERT_TRUE(parts) << c.name;
        const auto whole = renderLayerEffects(image, nullptr, c.effects);
        ASSERT_TRUE(whole) << c.name;
        EXPECT_EQ(parts->inset, whole->inset) << c.name;
        EXPECT_EQ(bool(parts->over), !effectsLieBehind(c.effects)) << c.name;
        const gfx::PixelView picture = parts->image->pixels(), expected = whole->image->pixels(),
                             behind = parts->behind->pixels(), source = image->pixels();
        const int64_t M = int64_t(parts->inset);
        int worstWhole = 0, worstPartial = 0, differentFromDirect = 0;
        for (int64_t y = 0; y < int64_t(expected.height); ++y)
            for (int64_t x = 0; x < int64_t(expected.width); ++x) {
                const bool in = x >= M && y >= M && x - M < int64_t(source.width) && y - M < int64_t(source.height);
                const double a = in ? source.row(int(y - M))[4 * (x - M) + 3] / 255.0 : 0;
                for (int i = 0; i < 4; ++i) {
                    const uint8_t e = expected.row(int(y))[4 * x + i];
                    if (picture.row(int(y))[4 * x + i] != e) ++differentFromDirect;
                    double v = behind.row(int(y))[4 * x + i];
                    if (in) v = source.row(int(y - M))[4 * (x - M) + i] + v * (1 - a);
                    if (parts->over) {
                        const uint8_t* o = parts->over->pixels().row(int(y)) + 4 * x;
                        v = o[i] * a + v * (1 - o[3] * a / 255);
                    }
                    const int d = int(std::abs(v - e) + 0.5);
                    int& worst = a > 0 && a < 1 ? worstPartial : worstWhole;
                    worst = std::max(worst, d);
                }
            }
        EXPECT_EQ(differentFromDirect, 0) << c.name << ": the picture is the one rendered whole";
        EXPECT_LE(worstWhole, 1) << c.name;
        EXPECT_LE(worstPartial, c.partialAlphaLevels) << c.name;
    }
}

TEST(LayerEffectsRenderer, CacheHitsTheSameObjectsOnlyAndSkipsDisabledEffects)
{
    R::clearCache();
    const gfx::ImageRef image = shapeImage();
    LayerEffects e;
    e.outerGlow = OuterGlowEffect{};
    const auto first = R::render(image, nullptr, e);
    const auto second = R::render(image, nullptr, e);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->image, second->image);
    const auto copy = R::render(shapeImage(), nullptr, e);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->image, first->image);
    EXPECT_EQ(R::cachedEntryCount(), 2u);

    e.outerGlow->enabled = false;
    R::clearCache();
    EXPECT_FALSE(R::render(image, nullptr, e));
    EXPECT_EQ(R::cachedEntryCount(), 0u);
}

TEST(LayerEffectsRenderer, BadValuesAndHugeFramesAreRefusedWithoutRendering)
{
    R::clearCache();
    const gfx::ImageRef image = shapeImage();
    for (const double bad : {double(NAN), double(INFINITY), -1.0, 501.0, 1e300}) {
        LayerEffects e;
        e.shadow = ShadowEffect{};
        e.shadow->blur = bad;
        EXPECT_FALSE(R::render(image, nullptr, e)) << bad;
        EXPECT_EQ(renderLayerEffects(image, nullptr, e).error().code, EffectsRenderError::Code::invalid);
        LayerEffects s;
        s.stroke = StrokeEffect{};
        s.stroke->size = bad;
        EXPECT_FALSE(R::render(image, nullptr, s)) << bad;
    }
    // A frame above the pixel limit fails before the layer's pixels are read.
    bool read = false;
    const auto huge = gfx::Image::makeLazy(15000, 15000, gfx::PixelFormat::rgba8Premultiplied, [&] {
        read = true;
        return Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError>(unexpected(gfx::ImageError{}));
    });
    ASSERT_TRUE(huge);
    LayerEffects e;
    e.shadow = ShadowEffect{};
    EXPECT_EQ(R::renderOrFail(*huge, nullptr, e).error().code, EffectsRenderError::Code::tooLarge);
    EXPECT_FALSE(read);
}

TEST(LayerEffectsRenderer, AFailedRenderFailsTheDocumentVariantAndIsNeverCached)
{
    R::clearCache();
    const auto broken = gfx::Image::makeLazy(20, 20, gfx::PixelFormat::rgba8Premultiplied, [] {
        return Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError>(unexpected(gfx::ImageError{}));
    });
    ASSERT_TRUE(broken);
    LayerEffects e;
    e.innerGlow = InnerGlowEffect{};
    EXPECT_FALSE(R::render(*broken, nullptr, e));
    const auto failed = R::renderOrFail(*broken, nullptr, e);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, EffectsRenderError::Code::render);
    EXPECT_EQ(R::cachedEntryCount(), 0u);
    // Nothing to draw is no failure.
    EXPECT_FALSE(R::renderOrFail(shapeImage(), nullptr, std::nullopt)->has_value());
}

TEST(LayerEffectsRenderer, MaskIsStretchedOverTheLayerBeforeTheEffects)
{
    auto half = gfx::Bitmap::make(2, 1, gfx::PixelFormat::gray8);
    half->row(0)[0] = 0, half->row(0)[1] = 255;
    const gfx::ImageRef mask = std::move(*half).intoImage();
    const auto masked = R::applyMask(shapeImage(), mask);
    ASSERT_TRUE(masked);
    const gfx::PixelView p = (*masked)->pixels();
    EXPECT_EQ(p.row(10)[4 * 9 + 3], 0);    // left half hidden
    EXPECT_GT(p.row(10)[4 * 25 + 3], 128); // right half kept (the stretch interpolates)
}

} // namespace
} // namespace lv
