#include "kernels/masks/OutlineTracing.h"

#include "platform/base/Parallel.h"

#include <gtest/gtest.h>

#include <random>

namespace lv::kernels {
namespace {

using Points = std::vector<OutlinePoint>;

std::vector<Points> split(const MaskOutlines& o)
{
    std::vector<Points> out;
    size_t at = 0;
    for (int32_t n : o.counts) {
        out.emplace_back(o.points.begin() + static_cast<ptrdiff_t>(at), o.points.begin() + static_cast<ptrdiff_t>(at + size_t(n)));
        at += size_t(n);
    }
    EXPECT_EQ(at, o.points.size());
    return out;
}

// Twice the signed area; positive for clockwise on screen (y down).
int64_t doubleArea(const Points& p)
{
    int64_t s = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const OutlinePoint& a = p[i];
        const OutlinePoint& b = p[(i + 1) % p.size()];
        s += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
    }
    return s;
}

TEST(OutlineTracing, SmallMasks)
{
    struct Case {
        const char* name;
        uint64_t w, h;
        std::vector<uint8_t> mask;
        std::vector<Points> outlines;
    };
    const Case cases[] = {
        {"single pixel", 1, 1, {255}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        {"two in a row", 2, 1, {1, 9}, {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}}},
        {"corner touch", 2, 2, {1, 0, 0, 1}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}},
        {"ring", 3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1},
         {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}},
        // The first vertex of this L lies on a straight run of its walk back:
        // it starts at (1,0) and must not list the start twice.
        {"L", 2, 2, {0, 1, 1, 1}, {{{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}, {1, 1}}}},
        {"empty", 4, 3, std::vector<uint8_t>(12, 0), {}},
    };
    for (const Case& c : cases) {
        MaskOutlines o;
        ASSERT_EQ(traceMaskOutlines(c.mask.data(), c.w, c.h, o), OutlineStatus::ok) << c.name;
        EXPECT_EQ(split(o), c.outlines) << c.name;
    }
}

// The winding number of every pixel centre, from the vertical edges of the
// outlines: 1 inside, 0 outside when outer boundaries run clockwise and holes
// the other way.
std::vector<int> windingNumbers(const std::vector<Points>& outlines, uint64_t w, uint64_t h)
{
    std::vector<int> diff(w * h + 1, 0);
    for (const Points& p : outlines)
        for (size_t i = 0; i < p.size(); ++i) {
            const OutlinePoint& a = p[i];
            const OutlinePoint& b = p[(i + 1) % p.size()];
            EXPECT_TRUE(a.x == b.x || a.y == b.y) << "diagonal edge";
            if (a.x != b.x || int64_t(a.x) >= int64_t(w)) continue;
            const int sign = b.y < a.y ? 1 : -1;
            for (int32_t y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y) diff[uint64_t(y) * w + uint64_t(a.x)] += sign;
        }
    std::vector<int> winding(w * h);
    for (uint64_t y = 0; y < h; ++y) {
        int run = 0;
        for (uint64_t x = 0; x < w; ++x) winding[y * w + x] = run += diff[y * w + x];
    }
    return winding;
}

TEST(OutlineTracing, RandomMasksAreReproducedByTheirOutlines)
{
    std::mt19937 rng(7);
    for (auto [w, h, density] : {std::tuple{17u, 13u, 50u}, std::tuple{64u, 48u, 30u}, std::tuple{40u, 40u, 70u},
                                 std::tuple{1u, 25u, 50u}, std::tuple{300u, 200u, 55u}}) {
        std::vector<uint8_t> mask(w * h);
        for (auto& b : mask) b = (rng() % 100) < density ? static_cast<uint8_t>(1 + rng() % 255) : 0;
        MaskOutlines o;
        withMaxConcurrency(4, [&] { ASSERT_EQ(traceMaskOutlines(mask.data(), w, h, o), OutlineStatus::ok); });
        const auto outlines = split(o);
        int64_t area = 0, inside = 0;
        for (const Points& p : outlines) {
            ASSERT_GE(p.size(), 4u);
            area += doubleArea(p);
            // Corners only: consecutive edges turn.
            for (size_t i = 0; i < p.size(); ++i) {
                const OutlinePoint& a = p[(i + p.size() - 1) % p.size()];
                const OutlinePoint& b = p[i];
                const OutlinePoint& c = p[(i + 1) % p.size()];
                EXPECT_FALSE((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) << "not a corner";
            }
        }
        for (uint8_t b : mask) inside += b != 0;
        EXPECT_EQ(area, 2 * inside) << w << "x" << h;
        const auto winding = windingNumbers(outlines, w, h);
        for (uint64_t i = 0; i < mask.size(); ++i)
            ASSERT_EQ(winding[i], mask[i] ? 1 : 0) << w << "x" << h << " pixel " << i % w << "," << i / w;
    }
}

TEST(OutlineTracing, RefusesHugeSidesAndTooManyEdges)
{
    MaskOutlines o;
    const uint8_t byte = 1;
    EXPECT_EQ(traceMaskOutlines(&byte, 2'147'483'647, 1, o), OutlineStatus::memory);
    EXPECT_EQ(traceMaskOutlines(&byte, 1, 2'147'483'647, o), OutlineStatus::memory);
    EXPECT_EQ(traceMaskOutlines(&byte, 0, 5, o), OutlineStatus::ok);
    EXPECT_TRUE(o.points.empty() && o.counts.empty());

    // A checkerboard has four edges per set pixel: 2,002,001 set pixels give
    // 8,008,004 edges, just over the limit; one row fewer stays under it.
    for (auto [side, status] : {std::pair{2001u, OutlineStatus::tooDetailed}, std::pair{1999u, OutlineStatus::ok}}) {
        std::vector<uint8_t> board(uint64_t(side) * side);
        for (uint64_t i = 0; i < board.size(); ++i) board[i] = ((i % side) + (i / side)) % 2 == 0;
        EXPECT_EQ(traceMaskOutlines(board.data(), side, side, o), status) << side;
        if (status != OutlineStatus::ok) EXPECT_TRUE(o.points.empty() && o.counts.empty());
        else EXPECT_EQ(o.counts.size(), (uint64_t(side) * side + 1) / 2);
    }
}

} // namespace
} // namespace lv::kernels
