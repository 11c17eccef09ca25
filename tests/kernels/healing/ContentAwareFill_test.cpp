/*
 * Checks the content-aware hole filler against a slow model of the same algorithm and against
 * simple rules on its output. The model grows the fill inwards from the rim of the hole through a
 * queue. For each pixel it tries sources suggested by filled neighbours, then random ones, then
 * ones drawn ever closer around the best so far, and copies the winner. Queue order, source order
 * and the number of generator steps all affect the outcome, so the byte comparison holds only
 * while kernel and model agree on all three.
 */
#include "kernels/healing/ContentAwareFill.h"

#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <deque>
#include <random>
#include <set>

namespace lv::kernels {
namespace {

using test::TestImage;

// The fill written the slow, literal way: double-precision mean distances,
// every test done afresh. The kernel must give the same bytes.
int referenceFill(TestImage& img, const std::vector<uint8_t>& mask)
{
    const int64_t W = int64_t(img.width), H = int64_t(img.height), N = W * H;
    std::vector<uint8_t> known(static_cast<size_t>(N)), target(known), ok(known), queued(known);
    std::vector<int32_t> from(static_cast<size_t>(N), -1), sources, queue;
    int64_t targets = 0;
    for (int64_t i = 0; i < N; ++i) {
        target[size_t(i)] = mask[size_t(i)] != 0;
        // Known means unmasked and fully opaque. A translucent pixel outside the mask is neither
        // known nor a target, so it is never copied from, compared or changed.
        known[size_t(i)] = !target[size_t(i)] && img.px(uint64_t(i % W), uint64_t(i / W))[3] == 255;
        targets += target[size_t(i)];
    }
    if (!targets) return 1;
    // Patches are 5 × 5, or a single pixel when either side is shorter than 5. With R = 0 the only
    // offset is the target itself, which is not known yet, so every distance is DBL_MAX and the
    // first accepted candidate wins.
    const int64_t R = (W >= 5 && H >= 5) ? 2 : 0;
    for (int64_t i = 0; i < N; ++i) {
        const int64_t x = i % W, y = i / W;
        bool good = x - R >= 0 && x + R < W && y - R >= 0 && y + R < H;
        for (int64_t dy = -R; good && dy <= R; ++dy)
            for (int64_t dx = -R; good && dx <= R; ++dx) good = known[size_t((y + dy) * W + x + dx)];
        // Settled once, before any filling: a source needs its whole patch inside the picture and
        // known from the start, so filled pixels never become sources. The list stays in raster
        // order because the random draws index into it.
        ok[size_t(i)] = good;
        if (good) sources.push_back(int32_t(i));
    }
    if (sources.empty()) return 0;
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < W && y < H; };
    for (int64_t i = 0; i < N; ++i) {
        const int64_t x = i % W, y = i / W;
        if (!target[size_t(i)]) continue;
        // The first front is the set of targets with a known 4-neighbour, queued in raster order.
        const bool touches = (inside(x - 1, y) && known[size_t(i - 1)]) || (inside(x + 1, y) && known[size_t(i + 1)]) ||
                             (inside(x, y - 1) && known[size_t(i - W)]) || (inside(x, y + 1) && known[size_t(i + W)]);
        if (touches) queued[size_t(i)] = 1, queue.push_back(int32_t(i));
    }
    // Mean squared difference over the offsets where the target's side is known, whether original
    // or already filled. Dividing by the pairs keeps a pixel with 6 known neighbours comparable to
    // one with 20; with none, DBL_MAX still lets a first candidate be taken.
    auto distance = [&](int64_t p, int64_t s) {
        const int64_t x = p % W, y = p / W, sx = s % W, sy = s / W;
        double sum = 0;
        int pairs = 0;
        for (int64_t dy = -R; dy <= R; ++dy)
            for (int64_t dx = -R; dx <= R; ++dx) {
                if (!inside(x + dx, y + dy) || !known[size_t((y + dy) * W + x + dx)] || !inside(sx + dx, sy + dy))
                    continue;
                const uint8_t* a = img.px(uint64_t(x + dx), uint64_t(y + dy));
                const uint8_t* b = img.px(uint64_t(sx + dx), uint64_t(sy + dy));
                for (int c = 0; c < 4; ++c) sum += double((int(a[c]) - b[c]) * (int(a[c]) - b[c]));
                ++pairs;
            }
        return pairs ? sum / pairs : DBL_MAX;
    };
    uint32_t g = 0x6D2B79F5u;
    size_t head = 0;
    int64_t scan = 0;
    for (;;) {
        // An empty queue does not mean the hole is full: targets cut off from known pixels were
        // never queued. The scan can resume where it stopped because a known pixel never becomes
        // unknown again.
        if (head == queue.size()) {
            while (scan < N && !(target[size_t(scan)] && !known[size_t(scan)])) ++scan;
            if (scan == N) return 1;
            queued[size_t(scan)] = 1;
            queue.push_back(int32_t(scan));
        }
        const int64_t p = queue[head++], x = p % W, y = p / W;
        int64_t best = -1;
        double D = 0;
        auto consider = [&](int64_t cx, int64_t cy) {
            if (!inside(cx, cy) || !ok[size_t(cy * W + cx)]) return;
            const double d = distance(p, cy * W + cx);
            // The strict comparison keeps the earlier candidate on a tie, so the order in which
            // candidates are tried matters.
            if (best < 0 || d < D) best = cy * W + cx, D = d;
        };
        const int64_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            // Continues the copy of a filled neighbour by shifting its source by the same step. If
            // (9, 5) came from (30, 12), then (10, 5) tries (31, 12). Original pixels have no
            // source (-1) and suggest nothing.
            if (!inside(nx[k], ny[k]) || from[size_t(ny[k] * W + nx[k])] < 0) continue;
            const int64_t s = from[size_t(ny[k] * W + nx[k])];
            consider(s % W + x - nx[k], s / W + y - ny[k]);
        }
        for (int k = 0; k < 24; ++k) {
            g = g * 1664525u + 1013904223u;
            const int64_t s = sources[g % sources.size()];
            consider(s % W, s / W);
        }
        if (best < 0) best = sources[0], D = DBL_MAX;
        // Seven rounds, n = 64 down to 1, each drawing a point within ±n of the current best; for
        // n = 1 the remainder modulo 3 gives -1, 0 or 1. An improvement moves the centre for the
        // next round.
        for (int64_t n = 64; n >= 1; n /= 2) {
            g = g * 1664525u + 1013904223u;
            const uint32_t g1 = g;
            g = g * 1664525u + 1013904223u;
            const int64_t tx = best % W - n + int64_t(g1 % uint32_t(2 * n + 1));
            const int64_t ty = best / W - n + int64_t(g % uint32_t(2 * n + 1));
            // Rejected only after both generator steps are taken, so each pixel uses 24 + 14 draws
            // whatever the candidates turn out to be.
            if (!inside(tx, ty) || !ok[size_t(ty * W + tx)]) continue;
            const double d = distance(p, ty * W + tx);
            if (d < D) best = ty * W + tx, D = d;
        }
        std::memcpy(img.px(uint64_t(x), uint64_t(y)), img.px(uint64_t(best % W), uint64_t(best / W)), 4);
        // From here on the pixel counts in its neighbours' distances, so the fill order shapes the
        // later choices.
        known[size_t(p)] = 1;
        from[size_t(p)] = int32_t(best);
        const int64_t order[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto [qx, qy] : order) {
            if (!inside(qx, qy)) continue;
            const size_t q = size_t(qy * W + qx);
            if (target[q] && !known[q] && !queued[q]) queued[q] = 1, queue.push_back(int32_t(q));
        }
    }
}

// A picture with texture (stripes and noise), some partly transparent pixels.
TestImage texture(uint64_t w, uint64_t h, uint32_t seed, int translucentPercent = 0, uint64_t padding = 0)
{
    std::mt19937 rng(seed);
    TestImage img = TestImage::zeroed(w, h, padding);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const uint8_t base = uint8_t(((x + 2 * y) % 7) * 30);
            const bool translucent = int(rng() % 100) < translucentPercent;
            const uint8_t a = translucent ? uint8_t(128) : uint8_t(255);
            // Colours are capped at alpha to stay valid premultiplied values.
            img.set(x, y, std::min<uint8_t>(a, uint8_t(base + rng() % 20)), std::min<uint8_t>(a, uint8_t(rng() % 60)),
                    std::min<uint8_t>(a, uint8_t(200 - base / 2)), a);
        }
    return img;
}

std::vector<uint8_t> discMask(uint64_t w, uint64_t h, double cx, double cy, double r, uint8_t value = 255)
{
    std::vector<uint8_t> m(w * h, 0);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) m[y * w + x] = value;
    return m;
}

ContentFillResult run(TestImage& img, const std::vector<uint8_t>& mask)
{
    return synthesizeContentFill(img.buffer(), mask.data(), img.width);
}

TEST(ContentAwareFill, MatchesTheLiteralDefinition)
{
    struct Case {
        const char* name;
        uint64_t w, h;
        int translucent;
        double cx, cy, r;
    };
    const Case cases[] = {
        {"disc in the middle", 48, 40, 0, 24, 20, 7},
        {"disc on the border", 40, 30, 0, 0, 15, 9},
        {"with translucent pixels", 50, 36, 12, 30, 10, 6},
        {"narrow picture, single-pixel patches", 4, 30, 0, 2, 15, 3},
        {"large hole", 64, 64, 0, 30, 34, 24},
    };
    for (const Case& c : cases) {
        TestImage fast = texture(c.w, c.h, 5, c.translucent, 8);
        TestImage slow = fast;
        // The mask value 3 checks that any non-zero byte marks a target, not just 255.
        const auto mask = discMask(c.w, c.h, c.cx, c.cy, c.r, 3);
        ContentFillResult result = ContentFillResult::failed;
        // Running with up to four threads shows that the result does not depend on how the work is
        // split.
        withMaxConcurrency(4, [&] { result = synthesizeContentFill(fast.buffer(), mask.data(), c.w); });
        EXPECT_EQ(int(result), referenceFill(slow, mask)) << c.name;
        EXPECT_EQ(fast.bytes, slow.bytes) << c.name;
    }
}

TEST(ContentAwareFill, KeepsUnmaskedPixelsCopiesOpaqueOnesAndRepeatsItself)
{
    const TestImage original = texture(60, 45, 9, 5);
    auto mask = discMask(60, 45, 20, 25, 8);
    for (uint64_t x = 40; x < 55; ++x) mask[10 * 60 + x] = 1; // a thin scratch
    TestImage first = original, second = original;
    ASSERT_EQ(run(first, mask), ContentFillResult::filled);
    ASSERT_EQ(run(second, mask), ContentFillResult::filled);
    EXPECT_EQ(first.bytes, second.bytes);
    // Each filled pixel must equal, in all four bytes, some opaque unmasked pixel of the original,
    // which rules out blending. The set holds values, not positions, so it does not check which
    // source was chosen.
    std::set<uint32_t> opaqueSources;
    for (uint64_t y = 0; y < 45; ++y)
        for (uint64_t x = 0; x < 60; ++x)
            if (!mask[y * 60 + x] && original.px(x, y)[3] == 255) {
                uint32_t v;
                std::memcpy(&v, original.px(x, y), 4);
                opaqueSources.insert(v);
            }
    for (uint64_t y = 0; y < 45; ++y)
        for (uint64_t x = 0; x < 60; ++x) {
            if (!mask[y * 60 + x]) {
                ASSERT_EQ(std::memcmp(first.px(x, y), original.px(x, y), 4), 0) << x << "," << y;
                continue;
            }
            uint32_t v;
            std::memcpy(&v, first.px(x, y), 4);
            EXPECT_EQ(first.px(x, y)[3], 255);
            EXPECT_TRUE(opaqueSources.count(v)) << x << "," << y;
        }
}

TEST(ContentAwareFill, EdgeCases)
{
    const TestImage original = texture(20, 20, 1);
    {
        TestImage img = original;
        EXPECT_EQ(run(img, std::vector<uint8_t>(400, 0)), ContentFillResult::filled);
        EXPECT_EQ(img.bytes, original.bytes);
    }
    {
        TestImage img = original;
        EXPECT_EQ(run(img, std::vector<uint8_t>(400, 255)), ContentFillResult::noSource);
        EXPECT_EQ(img.bytes, original.bytes);
    }
    {
        // Unmasked pixels exist here, but with alpha 128 none is known, so there is nothing to
        // copy.
        TestImage img = texture(20, 20, 1, 100); // every pixel partly transparent
        const TestImage before = img;
        EXPECT_EQ(run(img, discMask(20, 20, 10, 10, 3)), ContentFillResult::noSource);
        EXPECT_EQ(img.bytes, before.bytes);
    }
    {
        // A hole walled off by translucent pixels touches nothing known and is
        // still filled, from a front seeded at its first pixel.
        TestImage img = original;
        // The wall is two pixels thick at its thinnest, as wide as the patch radius. The first
        // target, (10, 8), has a patch spanning x 8–12 and y 6–10, all wall or hole, so no pair
        // can be compared and its first random source is taken.
        auto mask = discMask(20, 20, 10, 10, 2);
        for (uint64_t y = 6; y <= 14; ++y)
            for (uint64_t x = 6; x <= 14; ++x)
                if (!mask[y * 20 + x]) img.px(x, y)[3] = 200, img.px(x, y)[0] = 0;
        const TestImage before = img;
        EXPECT_EQ(run(img, mask), ContentFillResult::filled);
        for (uint64_t i = 0; i < 400; ++i)
            if (mask[i]) {
                EXPECT_EQ(img.px(i % 20, i / 20)[3], 255) << i;
            }
        TestImage slow = before;
        referenceFill(slow, mask);
        EXPECT_EQ(img.bytes, slow.bytes);
    }
    {
        TestImage img = original;
        gfx::MutablePixelView empty = img.buffer();
        empty.height = 0;
        // The null mask shows that an empty picture returns before the mask is read.
        EXPECT_EQ(synthesizeContentFill(empty, nullptr, 0), ContentFillResult::filled);
        // 2³¹ pixels do not fit 32-bit positions: refused before anything is read.
        gfx::MutablePixelView huge{img.bytes.data(), 65536, 32768, 4 * 65536};
        EXPECT_EQ(synthesizeContentFill(huge, img.bytes.data(), 65536), ContentFillResult::failed);
    }
}

} // namespace
} // namespace lv::kernels
