// The effects preview cache with its render jobs run by hand: reuse without
// new work, cancelled bursts, the recent renders, seeds, side limits, a failed
// render tried again, and the canvas drawn over it.
#include "effects/EffectsPreviewCache.h"

#include "effects/EffectsDrawing.h"
#include "effects/EffectsState.h"
#include "effects/engine/LayerEffectsRenderer.h"
#include "render/CanvasFrame.h"
#include "support/LayerCommandFixture.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

struct Jobs {
    std::vector<std::pair<double, EffectsPreviewCache::Job>> background;
    std::vector<EffectsPreviewCache::Job> main;
    // Runs every job queued so far and the deliveries they post.
    void run()
    {
        auto jobs = std::move(background);
        background.clear();
        for (auto& [delay, job] : jobs) job();
        auto delivered = std::move(main);
        main.clear();
        for (auto& job : delivered) job();
    }
};

class PreviewCache : public testing::Test {
protected:
    PreviewCache()
        : cache(std::make_shared<EffectsPreviewCache>(EffectsPreviewCache::Runner{
              [this](double delay, EffectsPreviewCache::Job job) { jobs.background.emplace_back(delay, std::move(job)); },
              [this](EffectsPreviewCache::Job job) { jobs.main.push_back(std::move(job)); }}))
    {
        layer = test::pixelLayer("a", 0, 0, 30, 20);
        layer.effects = LayerEffects{};
        layer.effects->shadow = ShadowEffect{};
        layer.effects->shadow->distance = 2, layer.effects->shadow->blur = 2;
    }
    std::optional<EffectsPreviewCache::Result> request()
    {
        return cache->requestPreview(layer, nullptr, layer.transform, std::nullopt, [this] { ++ready; });
    }

    Jobs jobs;
    std::shared_ptr<EffectsPreviewCache> cache;
    ImageLayer layer;
    int ready = 0;
};

TEST_F(PreviewCache, AnUnchangedLayerIsRenderedOnceAndABurstRendersOnlyItsLast)
{
    EXPECT_FALSE(request());
    EXPECT_FALSE(request());
    EXPECT_EQ(jobs.background.size(), 1u) << "the same inputs schedule nothing new";
    EXPECT_EQ(jobs.background[0].first, EffectsPreviewCache::renderDelaySeconds);
    jobs.run();
    EXPECT_EQ(ready, 1);
    const auto first = request();
    ASSERT_TRUE(first && first->image);
    EXPECT_EQ(first->inset, 2 + 6 + 2);
    EXPECT_TRUE(jobs.background.empty());

    // Two changes in a burst: the earlier request is cancelled before it runs.
    layer.effects->shadow->blur = 3;
    EXPECT_EQ(request()->image, first->image) << "the previous preview of the same image is shown meanwhile";
    layer.effects->shadow->blur = 4;
    request();
    jobs.run();
    EXPECT_EQ(ready, 2);
    EXPECT_EQ(cache->cachedResult(layer.id)->inset, 2 + 12 + 2);

    // Back to a recent state: given at once, nothing scheduled.
    layer.effects->shadow->blur = 2;
    EXPECT_EQ(request()->image, first->image);
    EXPECT_TRUE(jobs.background.empty());
}

TEST_F(PreviewCache, AFailedRenderIsTriedAgainOnTheNextRequest)
{
    layer.asset->image = *gfx::Image::makeLazy(30, 20, gfx::PixelFormat::rgba8Premultiplied, [] {
        return Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError>(unexpected(gfx::ImageError{}));
    });
    request();
    jobs.run();
    EXPECT_EQ(ready, 1) << "a failure still calls back, clearing what was shown";
    EXPECT_FALSE(cache->cachedResult(layer.id));
    EXPECT_FALSE(request());
    ASSERT_EQ(jobs.background.size(), 1u);
    EXPECT_EQ(jobs.background[0].first, EffectsPreviewCache::retryDelaySeconds);
}

TEST_F(PreviewCache, ChangedPixelsShowThePreviousRenderUntilTheirOwn)
{
    request();
    jobs.run();
    const auto first = cache->cachedResult(layer.id);
    ASSERT_TRUE(first && first->behind) << "a shadow lies behind the pixels";
    EXPECT_FALSE(first->otherPixels);

    // A filter's preview grown by its reach, say.
    layer.asset->image = test::blankImage(34, 24);
    const auto meanwhile = request();
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->image, first->image);
    EXPECT_TRUE(meanwhile->otherPixels);
    jobs.run();
    EXPECT_FALSE(cache->cachedResult(layer.id)->otherPixels);

}

TEST_F(PreviewCache, SeedsShowUntilARenderAndPruneSetsTheSideLimit)
{
    const gfx::ImageRef seed = test::blankImage(5, 5);
    cache->seed(layer.id, seed, layer.transform);
    EXPECT_EQ(cache->cachedResult(layer.id)->image, seed);
    EXPECT_EQ(request()->image, seed);
    jobs.run();
    EXPECT_NE(cache->cachedResult(layer.id)->image, seed);

    for (const auto& [count, limit] : std::vector<std::pair<int, int64_t>>{{0, 1536}, {7, 1536}, {8, 1448}, {9, 1365}, {64, 512}}) {
        std::vector<ImageLayer> layers;
        for (int i = 0; i < count; ++i) {
            ImageLayer l = layer;
            l.id = Uuid::random();
            layers.push_back(l);
        }
        cache->prune(layers);
        EXPECT_EQ(cache->sideLimit, limit) << count;
    }
    EXPECT_FALSE(cache->cachedResult(layer.id)) << "a layer not among them is dropped";
}

TEST(EffectsPreviewRender, ReducesALargeLayerToTheSideLimitAndScalesTheEffects)
{
    EffectsPreviewCache::Request r;
    r.image = test::blankImage(3000, 2000);
    r.effects.shadow = ShadowEffect{};
    r.effects.shadow->distance = 20, r.effects.shadow->blur = 20;
    r.sideLimit = 1536;
    const auto result = EffectsPreviewCache::render(r);
    ASSERT_TRUE(result);
    // s = 1528 / 3164: 1449 × 966 pixels, shadow distance and blur ≈ 9.66,
    // margin ceil(4 × 9.66) + 2 = 41.
    EXPECT_EQ(result->inset, 41);
    EXPECT_EQ(result->image->width(), 1449 + 82);
    EXPECT_EQ(result->image->height(), 966 + 82);

    EXPECT_TRUE(result->reduced);
    EXPECT_TRUE(result->behind && result->behind->width() == result->image->width());

    r.image = test::blankImage(1000, 800);
    const auto fits = EffectsPreviewCache::render(r);
    EXPECT_EQ(fits->image->width(), 1000 + 2 * 82) << "a layer that fits is not reduced";
    EXPECT_FALSE(fits->reduced);
    r.effects.innerGlow = InnerGlowEffect{};
    EXPECT_FALSE(EffectsPreviewCache::render(r)->behind) << "an inner glow is drawn over the pixels";
    r.image = test::blankImage(3000, 2000);
    const auto inParts = EffectsPreviewCache::render(r);
    EXPECT_TRUE(inParts->behind && inParts->over) << "reduced, the effects over the pixels come apart from them";
    EXPECT_EQ(inParts->over->width(), inParts->image->width());
}

// Opaque vertical stripes one pixel wide, red and blue.
gfx::ImageRef stripes(int w, int h, uint8_t shade = 255)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[x % 2 ? 0 : 2] = shade, p[3] = 255;
        }
    return std::move(*bitmap).intoImage();
}

// The canvas at 100 % over a session whose effects cache runs its jobs by hand.
class CanvasOverTheCache : public test::LayerCommandTest {
protected:
    CanvasOverTheCache()
        : cache(std::make_shared<EffectsPreviewCache>(EffectsPreviewCache::Runner{
              [this](double delay, EffectsPreviewCache::Job job) { jobs.background.emplace_back(delay, std::move(job)); },
              [this](EffectsPreviewCache::Job job) { jobs.main.push_back(std::move(job)); }}))
    {
        effectsState(session).effectsPreviews.set(cache);
    }

    // One layer with `effects` (by default a drop shadow straight down), at
    // (20, 20) of a document 40 pixels larger than it.
    void open(const gfx::ImageRef& image, double opacity = 1, LayerBlendMode mode = LayerBlendMode::normal,
              std::optional<LayerEffects> effects = std::nullopt)
    {
        ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{image, test::blankImage(1, 1), "Pixels", nullptr}, 20, 20);
        layer.opacity = opacity;
        layer.blendMode = mode;
        if (!effects) {
            effects = LayerEffects{};
            effects->shadow = ShadowEffect{};
            effects->shadow->angle = 90, effects->shadow->distance = 10, effects->shadow->blur = 4;
        }
        layer.effects = effects;
        CanvasDocument document;
        document.id = Uuid::random();
        document.width = image->width() + 40;
        document.height = image->height() + 40;
        document.layers = {layer};
        session.project.document.set(std::move(document));
    }

    gfx::ImageRef frame(const gfx::ImageRef& filterPreview = nullptr)
    {
        const CanvasDocument& doc = *session.document();
        CanvasFrameInput input;
        input.document = &doc;
        addEffectsSources(session, input.live, [] {});
        if (filterPreview) input.live.filterPreview = PreparedPreview{doc.layers[0].id, filterPreview, true};
        auto context = gfx::Context::make(doc.width, doc.height, gfx::PixelFormat::rgba8Premultiplied);
        compositeCanvasLayers(input, drawing, *context);
        return std::move(*context).intoImage();
    }

    Jobs jobs;
    std::shared_ptr<EffectsPreviewCache> cache;
    CanvasDrawingState drawing;
};

// Largest difference of the frame from `expected` (its pixels scaled by
// `opacity`) over the layer's place at (20, 20).
int largestDifference(const gfx::ImageRef& frame, const gfx::ImageRef& expected, double opacity)
{
    const gfx::PixelView f = frame->pixels(), e = expected->pixels();
    int worst = 0;
    for (uint64_t y = 0; y < e.height; ++y)
        for (uint64_t x = 0; x < e.width; ++x)
            for (int i = 0; i < 4; ++i)
                worst = std::max(worst, std::abs(int(f.row(int(y) + 20)[4 * (x + 20) + i]) -
                                                 int(std::lround(e.row(int(y))[4 * x + i] * opacity))));
    return worst;
}

// A layer too large for the cache's side limit: its effects are rendered
// from a reduced copy, yet at 100 % its own pixels show as they are, in
// every blend mode and opacity, with the shadow around them.
TEST_F(CanvasOverTheCache, ALayerReducedForItsEffectsShowsItsOwnPixelsSharp)
{
    const gfx::ImageRef image = stripes(1600, 40);
    for (const auto& [opacity, mode] : {std::pair{1.0, LayerBlendMode::normal}, std::pair{0.5, LayerBlendMode::normal},
                                        std::pair{0.7, LayerBlendMode::screen}}) {
        open(image, opacity, mode);
        frame();
        jobs.run();
        const gfx::ImageRef shown = frame();
        EXPECT_LE(largestDifference(shown, image, opacity), 1) << opacity;
        EXPECT_GT(shown->pixels().row(20 + 40 + 8)[4 * 800 + 3], 0) << "the shadow under the layer";
    }
}

// A layer too large for the side limit with effects over its pixels (a
// colour overlay at 50 %, an inner shadow at 100 %): at 100 % the canvas
// shows the layer as rendered whole at full size, its one-pixel stripes
// sharp, away from the inner shadow's soft band along its edges, in any
// blend mode and opacity.
TEST_F(CanvasOverTheCache, ALayerReducedForEffectsOverItsPixelsShowsThemOverItsOwnPixelsSharp)
{
    LayerEffects effects;
    effects.colorOverlay = ColorOverlayEffect{};
    effects.colorOverlay->green = 1, effects.colorOverlay->opacity = 0.5;
    effects.innerShadow = InnerShadowEffect{};
    effects.innerShadow->angle = 120, effects.innerShadow->distance = 10, effects.innerShadow->blur = 4;
    effects.innerShadow->opacity = 1;
    const gfx::ImageRef image = stripes(2000, 1800);
    const auto direct = renderLayerEffects(image, nullptr, effects);
    ASSERT_TRUE(direct);
    const gfx::PixelView expected = direct->image->pixels();
    const int64_t M = int64_t(direct->inset), band = 10 + 3 * 4 + 8;
    for (const auto& [opacity, mode] : {std::pair{1.0, LayerBlendMode::normal}, std::pair{0.6, LayerBlendMode::multiply}}) {
        open(image, opacity, mode, effects);
        frame();
        jobs.run();
        const auto cached = cache->cachedResult(session.document()->layers[0].id);
        ASSERT_TRUE(cached && cached->reduced && cached->over);
        const gfx::ImageRef shownImage = frame();
        ASSERT_TRUE(shownImage);
        const gfx::PixelView shown = shownImage->pixels();
        int worst = 0;
        int64_t beyondOne = 0, counted = 0;
        for (int64_t y = band; y < 1800 - band; ++y)
            for (int64_t x = band; x < 2000 - band; ++x, ++counted) {
                int d = 0;
                for (int i = 0; i < 4; ++i)
                    d = std::max(d, std::abs(int(shown.row(int(y + 20))[4 * (x + 20) + i]) -
                                             int(std::lround(expected.row(int(y + M))[4 * (x + M) + i] * opacity))));
                worst = std::max(worst, d);
                beyondOne += d > 1;
            }
        EXPECT_LE(worst, 2) << opacity;
        EXPECT_LE(double(beyondOne), 0.001 * double(counted)) << opacity;
        const uint8_t* middle = shown.row(20 + 900) + 4 * (20 + 1000);
        EXPECT_GE(std::abs(int(middle[0]) - int(middle[4])), int(100 * opacity)) << "the stripes stay one pixel wide";
    }
}

// A filter preview changing under a slider: each new preview shows the
// previous effects under its own pixels until its effects are rendered.
TEST_F(CanvasOverTheCache, AChangingPreviewKeepsThePreviousEffectsUnderItsPixels)
{
    open(stripes(60, 40));
    frame(stripes(60, 40, 200));
    jobs.run();
    for (const uint8_t shade : {150, 100}) {
        const gfx::ImageRef preview = stripes(60, 40, shade);
        const gfx::ImageRef shown = frame(preview);
        EXPECT_EQ(jobs.background.size(), 1u);
        EXPECT_LE(largestDifference(shown, preview, 1), 1) << int(shade);
        EXPECT_GT(shown->pixels().row(20 + 40 + 8)[4 * 50 + 3], 0) << "the shadow stays while the new one renders";
        jobs.run();
    }
}

} // namespace
} // namespace lv
