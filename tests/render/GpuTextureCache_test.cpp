// How long the graphics-processor canvas keeps uploaded textures: per frame,
// on idle ticks and under memory pressure.
#include "render/GpuTextureCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace lv::test {
namespace {

using Cache = GpuTextureCache<int>;

struct Source {
    std::shared_ptr<int> object = std::make_shared<int>(0);
    Cache::Key at(int level) const { return {object.get(), level}; }
};

TEST(GpuTextureCache, EntriesLiveForTheirKeepAfterTheLastUse)
{
    Cache cache;
    const Source once, levels, draft;
    cache.store(once.at(0), once.object, 1, Cache::keepFor(0, false, false));
    cache.store(levels.at(2), levels.object, 2, Cache::keepFor(2, false, false));
    cache.store(draft.at(0), draft.object, 3, Cache::keepFor(0, true, true));
    cache.presented();
    EXPECT_FALSE(cache.contains(once.at(0))) << "keep 0: gone after the frame that used it";
    EXPECT_TRUE(cache.contains(levels.at(2)));
    EXPECT_TRUE(cache.contains(draft.at(0))) << "a draft survives into the next frame";
    cache.presented();
    EXPECT_FALSE(cache.contains(draft.at(0)));
    for (int i = 0; i < 88; ++i) cache.presented();
    EXPECT_TRUE(cache.contains(levels.at(2))) << "90 presented frames without use";
    cache.presented();
    EXPECT_FALSE(cache.contains(levels.at(2)));
}

TEST(GpuTextureCache, AKeepIsRaisedByALaterAskAndNeverLowered)
{
    Cache cache;
    const Source s;
    cache.store(s.at(0), s.object, 7, 0);
    EXPECT_EQ(cache.find(s.at(0), Cache::keepFor(0, false, true)), 7);
    EXPECT_EQ(cache.keepOf(s.at(0)), 90);
    EXPECT_EQ(cache.find(s.at(0), 0), 7);
    EXPECT_EQ(cache.keepOf(s.at(0)), 90);
    EXPECT_FALSE(cache.find(s.at(1), 0));
}

TEST(GpuTextureCache, IdleTicksAndMemoryPressureTrim)
{
    Cache cache;
    const Source old, recent;
    cache.store(old.at(1), old.object, 1, 90);
    cache.presented();
    cache.store(recent.at(1), recent.object, 2, 90);
    cache.presented();

    EXPECT_FALSE(cache.idleTick()) << "the first tick never trims";
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.idleTick()) << "nothing presented since the last tick";
    EXPECT_FALSE(cache.contains(old.at(1)));
    EXPECT_TRUE(cache.contains(recent.at(1))) << "used in the last presented frame";

    cache.presented();
    cache.presented();
    cache.store(old.at(1), old.object, 1, 90);
    cache.memoryPressure(false);
    EXPECT_EQ(cache.size(), 1u) << "a warning keeps the last frame's entries";
    cache.memoryPressure(true);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(GpuTextureCache, AnEntryHoldsItsSourceSoItsIdentityCannotBeReused)
{
    Cache cache;
    std::weak_ptr<int> watched;
    {
        const Source s;
        watched = s.object;
        cache.store(s.at(0), s.object, 1, 90);
    }
    EXPECT_FALSE(watched.expired());
    cache.clear();
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace lv::test
