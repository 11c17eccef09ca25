#include "platform/base/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace lv {

TEST(Parallel, CoversEveryIndexExactlyOnce)
{
    for (int64_t n : {0, 1, 7, 1000, 100'003}) {
        std::vector<std::atomic<int>> hits(static_cast<size_t>(n));
        parallelFor(0, n, 16, [&](int64_t b, int64_t e) {
            for (int64_t i = b; i < e; ++i) hits[static_cast<size_t>(i)]++;
        });
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << "n=" << n << " i=" << i;
    }
}

TEST(Parallel, MaxConcurrencyOneRunsSerially)
{
    withMaxConcurrency(1, [] {
        EXPECT_EQ(parallelConcurrency(), 1);
        int calls = 0; // not atomic: a data race would show under the sanitizers
        parallelFor(0, 10'000, 1, [&](int64_t, int64_t) { ++calls; });
        EXPECT_EQ(calls, 1);
    });
}

} // namespace lv
