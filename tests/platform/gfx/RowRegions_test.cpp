/*
 * Checks how the rows of an image are shared out as regions for parallel work. The split is tested
 * first as plain arithmetic, then through the regions a callback receives, and last through the
 * pixel view handed over with each region. The first two tests fix the number of workers, because
 * the perWorker split depends on it.
 */
#include "platform/gfx/RowRegions.h"

#include "platform/base/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace lv::gfx {
namespace {

TEST(RowRegions, SplitFollowsTheWorkOfAPixel)
{
    struct Case {
        uint64_t width, height;
        RowWork work;
        // Rows per region come first, then the count: {10, 400} means 400 regions of 10 rows, and
        // {32, 16} covers 500 rows with a last region of 20.
        RowSplit expected;
    };
    withMaxConcurrency(8, [] {
        for (const Case& c : {
                 Case{6000, 4000, RowWork::light, {10, 400}},
                 Case{6000, 4000, RowWork::heavy, {5, 800}},
                 Case{100'000, 3, RowWork::light, {1, 3}},    // wider than a region: a row each
                 Case{0, 7, RowWork::light, {7, 1}},           // rows of no work
                 Case{499, 500, RowWork::perWorker, {500, 1}}, // below 250,000 pixels: one region
                 Case{500, 500, RowWork::perWorker, {32, 16}}, // else two a worker
                 Case{1, 17, RowWork::perWorker, {17, 1}},
                 Case{6000, 0, RowWork::perWorker, {1, 0}},
             }) {
            const RowSplit s = splitRows(c.width, c.height, c.work);
            EXPECT_EQ(s.count, c.expected.count) << c.width << "x" << c.height;
            // An image without rows has no regions, so its rowsPerRegion is not compared.
            if (s.count) {
                EXPECT_EQ(s.rowsPerRegion, c.expected.rowsPerRegion) << c.width << "x" << c.height;
            }
        }
    });
}

TEST(RowRegions, EveryRowOnceInNumberedRegions)
{
    for (int threads : {1, 8})
        withMaxConcurrency(threads, [&] {
            for (RowWork work : {RowWork::light, RowWork::heavy, RowWork::perWorker}) {
                // At 8 workers, perWorker makes 16 regions of 63 rows, and the last holds the
                // remaining 1001 − 945 = 56.
                const uint64_t width = 3000, height = 1001;
                std::mutex m;
                std::vector<RowRegion> seen;
                forEachRowRegion(width, height, work, [&](const RowRegion& r) {
                    std::lock_guard g(m);
                    seen.push_back(r);
                });
                // Regions may arrive in any order; sorted by first row, their index must match
                // their position.
                std::sort(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.first < b.first; });
                const RowSplit split = splitRows(width, height, work);
                ASSERT_EQ(seen.size(), split.count);
                uint64_t next = 0;
                for (size_t i = 0; i < seen.size(); ++i) {
                    EXPECT_EQ(seen[i].index, i);
                    EXPECT_EQ(seen[i].first, next);
                    EXPECT_EQ(seen[i].rows(), std::min(split.rowsPerRegion, height - next));
                    // The end is exclusive, so it is the first row of the next region; a gap or
                    // overlap fails the check on first.
                    next = seen[i].end;
                }
                EXPECT_EQ(next, height);
            }
        });
}

TEST(RowRegions, ARegionSeesOnlyItsRows)
{
    // The 12 extra bytes a row are padding that must stay zero.
    const uint64_t width = 300, height = 700, rowBytes = 4 * width + 12;
    std::vector<uint8_t> bytes(rowBytes * height, 0);
    const auto view = MutablePixelView::rgba(bytes.data(), width, height, rowBytes);
    forEachRowRegion(view, RowWork::light, [&](MutablePixelView rows, const RowRegion& region) {
        ASSERT_EQ(rows.height, region.rows());
        // Comparing addresses shows that the view is a window on the same memory, not a copy.
        ASSERT_EQ(rows.row(0), view.row(region.first));
        for (uint64_t y = 0; y < rows.height; ++y)
            for (uint64_t x = 0; x < 4 * width; ++x) ++rows.row(y)[x];
    });
    // Each pixel byte was raised by one per visit: 0 would mean a skipped row, 2 a row handed out
    // twice.
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t i = 0; i < rowBytes; ++i) ASSERT_EQ(bytes[y * rowBytes + i], i < 4 * width ? 1 : 0) << y << " " << i;
}

} // namespace
} // namespace lv::gfx
