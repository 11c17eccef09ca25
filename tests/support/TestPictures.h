#pragma once
// Small pictures for tests: owned premultiplied RGBA8 rows (with padding whose
// bytes no kernel may touch), every valid premultiplied pair, seeded random
// pictures and one-colour pictures. Each hands out the drawing layer's pixel
// views, the way the code under test takes pixels.

#include "platform/gfx/PixelView.h"

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace lv::test {

// Owned RGBA8 rows with `padding` spare bytes after each row. Every byte
// starts as `fill`: the pad marker by default, so that a kernel writing past
// a row's pixels shows; zeroed() for pictures built up from black.
struct TestImage {
    static constexpr uint8_t padMarker = 0xA5;

    uint64_t width = 0, height = 0, rowBytes = 0;
    std::vector<uint8_t> bytes;

    TestImage() = default;
    TestImage(uint64_t w, uint64_t h, uint64_t padding = 0, uint8_t fill = padMarker)
        : width(w), height(h), rowBytes(4 * w + padding), bytes(rowBytes * h, fill)
    {
    }
    static TestImage zeroed(uint64_t w, uint64_t h, uint64_t padding = 0) { return TestImage(w, h, padding, 0); }

    uint8_t* px(uint64_t x, uint64_t y) { return bytes.data() + y * rowBytes + 4 * x; }
    const uint8_t* px(uint64_t x, uint64_t y) const { return bytes.data() + y * rowBytes + 4 * x; }
    void set(uint64_t x, uint64_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        uint8_t* p = px(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    gfx::MutablePixelView buffer() { return gfx::MutablePixelView::rgba(bytes.data(), width, height, rowBytes); }
    gfx::PixelView buffer() const { return gfx::PixelView::rgba(bytes.data(), width, height, rowBytes); }
    bool paddingIntact() const
    {
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t i = 4 * width; i < rowBytes; ++i)
                if (bytes[y * rowBytes + i] != padMarker) return false;
        return true;
    }
};

using Px = std::array<uint8_t, 4>;

inline Px pixelAt(const TestImage& img, uint64_t x, uint64_t y)
{
    const uint8_t* p = img.px(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// A picture of one colour everywhere.
inline TestImage filledImage(uint64_t w, uint64_t h, Px c)
{
    TestImage img(w, h);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) img.set(x, y, c[0], c[1], c[2], c[3]);
    return img;
}

// Every valid (colour, alpha) pair, 32,896 pixels in rows of 256: pixel n holds
// the pair in red, and green and blue hold other valid values under the same
// alpha so that channel mix-ups show.
inline TestImage allValidPairs(uint64_t padding = 0)
{
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c <= a; ++c) pairs.emplace_back(uint8_t(c), uint8_t(a));
    TestImage img(256, (pairs.size() + 255) / 256, padding);
    for (size_t n = 0; n < img.width * img.height; ++n) {
        const auto [c, a] = pairs[n % pairs.size()];
        img.set(n % 256, n / 256, c, uint8_t(a - c), uint8_t(c / 2), a);
    }
    return img;
}

// Seeded random premultiplied pixels; `validOnly` keeps colour at most alpha,
// and a quarter of the pixels are opaque and a tenth transparent, as in
// pictures with soft edges.
inline TestImage randomImage(uint64_t w, uint64_t h, uint32_t seed, bool validOnly = true, uint64_t padding = 0)
{
    TestImage img(w, h, padding);
    std::mt19937 rng(seed);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const uint32_t kind = rng() % 20;
            const uint8_t a = kind < 5 ? 255 : kind < 7 ? 0 : uint8_t(rng());
            uint8_t c[3];
            for (auto& v : c) v = validOnly ? uint8_t(a == 0 ? 0 : rng() % (a + 1u)) : uint8_t(rng());
            img.set(x, y, c[0], c[1], c[2], a);
        }
    return img;
}

} // namespace lv::test
