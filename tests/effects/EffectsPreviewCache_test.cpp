// The effects preview cache with its render jobs run by hand: reuse without
// new work, cancelled bursts, the recent renders, seeds, side limits, and a
// failed render tried again.
#include "effects/EffectsPreviewCache.h"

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

    r.image = test::blankImage(1000, 800);
    EXPECT_EQ(EffectsPreviewCache::render(r)->image->width(), 1000 + 2 * 82) << "a layer that fits is not reduced";
}

} // namespace
} // namespace lv
