// The live effects surface against full renders of the same pixels.
#include "effects/engine/LayerEffectsRenderer.h"
#include "effects/LayerEffectsSurface.h"

#include <gtest/gtest.h>

#include <random>

namespace lv {
namespace {

// Soft-edged blobs on transparency, so every effect has edges to work on.
gfx::ImageRef blobs(int w, int h, uint32_t seed)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    std::mt19937 random(seed);
    struct Blob { double x, y, r; uint8_t red; };
    std::vector<Blob> list;
    for (int i = 0; i < 4 + w * h / 20000; ++i)
        list.push_back({double(random() % w), double(random() % h), 20.0 + random() % 60, uint8_t(random())});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0;
            uint8_t red = 0;
            for (const Blob& b : list) {
                const double d = std::hypot(x - b.x, y - b.y);
                const double c = std::clamp(b.r - d, 0.0, 1.0);
                if (c > a) a = c, red = b.red;
            }
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[3] = uint8_t(std::lround(a * 255));
            p[0] = uint8_t(red * p[3] / 255), p[1] = 0, p[2] = uint8_t(p[3] / 2);
        }
    return std::move(*bitmap).intoImage();
}

LayerEffects allSix()
{
    LayerEffects e;
    e.stroke = StrokeEffect{}, e.stroke->size = 3;
    e.shadow = ShadowEffect{}, e.shadow->distance = 8, e.shadow->blur = 6;
    e.colorOverlay = ColorOverlayEffect{}, e.colorOverlay->green = 1, e.colorOverlay->opacity = 0.3;
    e.innerShadow = InnerShadowEffect{}, e.innerShadow->distance = 40, e.innerShadow->blur = 8, e.innerShadow->angle = 30;
    e.outerGlow = OuterGlowEffect{}, e.outerGlow->size = 5;
    e.innerGlow = InnerGlowEffect{}, e.innerGlow->size = 6;
    return e;
}

int maxDifference(const gfx::Image& a, const gfx::Image& b)
{
    const gfx::PixelView p = a.pixels(), q = b.pixels();
    int most = 0;
    for (uint64_t y = 0; y < p.height; ++y)
        for (uint64_t x = 0; x < p.width * 4; ++x) most = std::max(most, std::abs(int(p.row(y)[x]) - int(q.row(y)[x])));
    return most;
}

// The source with the tiles copied over it.
gfx::ImageRef composed(const gfx::ImageRef& source, const std::vector<BrushPatch>& patches)
{
    auto context = gfx::Context::make(source->width(), source->height(), gfx::PixelFormat::rgba8Premultiplied);
    context->setBlendMode(gfx::BlendMode::copy);
    context->setInterpolationQuality(gfx::InterpolationQuality::none);
    (void)context->drawImage(*source, gfx::Rect(0, 0, source->width(), source->height()));
    for (const BrushPatch& p : patches) (void)context->drawImage(*p.image, p.rect);
    return std::move(*context).intoImage();
}

TEST(LayerEffectsSurface, AfterRandomTileUpdatesEqualsAFullRenderInnerEffectsIncluded)
{
    const int w = 700, h = 540;
    const gfx::ImageRef source = blobs(w, h, 1);
    const LayerEffects effects = allSix();
    auto surface = LayerEffectsSurface::make(Uuid::random(), effects, {double(w), double(h)}, gfx::Rect(0, 0, w, h));
    ASSERT_TRUE(surface);
    std::vector<BrushPatch> patches;
    std::mt19937 random(7);
    surface->update(source, patches, nullptr, std::nullopt);
    for (int step = 0; step < 6; ++step) {
        const int64_t tx = random() % 3, ty = random() % 3;
        const gfx::Rect rect(double(tx * 256), double(ty * 256), double(std::min<int64_t>(256, w - tx * 256)),
                             double(std::min<int64_t>(256, h - ty * 256)));
        BrushPatch patch{rect, blobs(int(rect.width()), int(rect.height()), 100 + step)};
        std::erase_if(patches, [&](const BrushPatch& p) { return p.rect == rect; });
        patches.push_back(patch);
        surface->update(source, patches, nullptr, std::nullopt);
    }
    const auto full = renderLayerEffects(composed(source, patches), nullptr, effects);
    ASSERT_TRUE(full && surface->image);
    ASSERT_EQ(full->image->width(), surface->image->width());
    EXPECT_LE(maxDifference(*full->image, *surface->image), 1);
}

TEST(LayerEffectsSurface, RedrawsTheChangedTilesGrownByTheLargerOfMarginAndReach)
{
    LayerEffects shadow;
    shadow.shadow = ShadowEffect{}, shadow.shadow->distance = 10, shadow.shadow->blur = 5;
    LayerEffects inner;
    inner.innerShadow = InnerShadowEffect{}, inner.innerShadow->distance = 30, inner.innerShadow->blur = 10;
    struct Case {
        LayerEffects effects;
        double margin;
        int64_t reach;
    };
    for (const Case& c : {Case{shadow, 27, 27}, Case{inner, 2, 62}}) {
        auto surface = LayerEffectsSurface::make(Uuid::random(), c.effects, {600, 600}, gfx::Rect(0, 0, 600, 600));
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->margin, c.margin);
        EXPECT_EQ(surface->reach(), c.reach);
        const gfx::ImageRef source = blobs(600, 600, 3);
        std::vector<BrushPatch> patches{{gfx::Rect(0, 0, 256, 256), blobs(256, 256, 4)}};
        surface->update(source, patches, nullptr, std::nullopt);
        const gfx::ImageRef first = surface->image;
        surface->update(source, patches, nullptr, std::nullopt);
        EXPECT_EQ(surface->image, first) << "unchanged tiles redraw nothing";
        EXPECT_TRUE(surface->lastRedrawn().isNull());
        patches[0].image = blobs(256, 256, 5);
        surface->update(source, patches, nullptr, std::nullopt);
        const double g = double(c.reach);
        EXPECT_EQ(surface->lastRedrawn(), gfx::Rect(-std::min(g, c.margin), -std::min(g, c.margin),
                                                    256 + g + std::min(g, c.margin), 256 + g + std::min(g, c.margin)));
    }
    EXPECT_FALSE(LayerEffectsSurface::make(Uuid::random(), shadow, {9000, 9000}, gfx::Rect(0, 0, 9000, 9000)));
}

} // namespace
} // namespace lv
