#include "platform/gfx/Resample.h"
#include "platform/gfx/Context.h"

#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace lv::gfx {
namespace {

// Halving a smooth ramp lands on the average of each 2 × 2 block (within 1
// level); a flat colour stays exactly flat; a hard edge between transparent and
// opaque overshoots in the filter but comes out as valid premultiplied pixels.
TEST(Resample, HighQualityResizeKeepsLevelsAndValidity)
{
    const int w = 64, h = 48;
    std::vector<uint8_t> ramp(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ramp[y * w + x] = static_cast<uint8_t>(2 * x + y);
    auto half = resizeHighQuality(PixelView::gray(ramp.data(), w, h, w), w / 2, h / 2);
    ASSERT_TRUE(half);
    std::vector<uint8_t> expected(w / 2 * h / 2);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) expected[y * (w / 2) + x] = static_cast<uint8_t>(2 * (2 * x) + 1 + 2 * y + 0.5);
    // The edges repeat, so only interior pixels are a true average.
    const PixelView inner = PixelView::gray(half->view().row(3) + 3, w / 2 - 6, h / 2 - 6, half->rowBytes());
    const PixelView innerExpected = PixelView::gray(expected.data() + 3 * (w / 2) + 3, w / 2 - 6, h / 2 - 6, size_t(w / 2));
    EXPECT_TRUE(test::picturesNear(inner, innerExpected, 1, "resize-ramp-half"));

    std::vector<uint8_t> colour(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &colour[(y * w + x) * 4];
            const bool opaque = x >= 20;
            p[0] = opaque ? 250 : 0, p[1] = opaque ? 10 : 0, p[2] = opaque ? 120 : 0, p[3] = opaque ? 255 : 0;
        }
    for (auto [tw, th] : {std::pair{17, 13}, std::pair{101, 77}}) {
        auto out = resizeHighQuality(PixelView::rgba(colour.data(), w, h, size_t(w) * 4), tw, th);
        ASSERT_TRUE(out);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const uint8_t* p = out->row(y) + x * 4;
                ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << tw << " at " << x << "," << y;
            }
        // Far from the edge the colour is untouched.
        const uint8_t* right = out->row(th / 2) + (tw - 1) * 4;
        EXPECT_EQ(right[0], 250);
        EXPECT_EQ(right[3], 255);
        EXPECT_EQ(out->row(th / 2)[3], 0);
    }
}

// Every build of the filter's inner loop this processor has gives the bytes of
// the plain one: reductions, an enlargement and the framed halving, widths
// that end inside a vector block, colour and gray.
TEST(Resample, EveryBuildGivesThePlainBuildsBytes)
{
    uint32_t noise = 17;
    std::vector<uint8_t> colour(size_t(203) * 37 * 4), gray(size_t(203) * 37);
    for (size_t i = 0; i < gray.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const auto a = uint8_t(i % 5 == 0 ? 255 : noise >> 24);
        for (int c = 0; c < 3; ++c) colour[4 * i + c] = uint8_t(((noise >> (8 * c)) & 0xFF) * a / 255);
        colour[4 * i + 3] = a;
        gray[i] = uint8_t(noise >> 11);
    }
    const PixelView views[] = {PixelView::rgba(colour.data(), 203, 37, 203 * 4), PixelView::gray(gray.data(), 203, 37, 203)};
    const auto run = [&] {
        std::vector<std::vector<uint8_t>> results;
        const auto keep = [&](const Bitmap& b) {
            const size_t row = size_t(b.width()) * (b.format() == PixelFormat::gray8 ? 1 : 4);
            std::vector<uint8_t> bytes;
            for (int y = 0; y < b.height(); ++y) bytes.insert(bytes.end(), b.row(y), b.row(y) + row);
            results.push_back(std::move(bytes));
        };
        for (const PixelView& view : views)
            for (auto [w, h] : {std::pair{101, 18}, std::pair{23, 5}, std::pair{331, 59}}) keep(*resizeHighQuality(view, w, h));
        keep(*halveInTransparency(views[0]));
        keep(*reduceInTransparency(views[0], 8));
        return results;
    };
    ASSERT_TRUE(forceResampleKernelsForTesting("scalar"));
    const auto plain = run();
    for (std::string_view build : availableResampleKernels()) {
        ASSERT_TRUE(forceResampleKernelsForTesting(build));
        EXPECT_EQ(run(), plain) << build;
    }
    EXPECT_TRUE(forceResampleKernelsForTesting(""));
    EXPECT_FALSE(forceResampleKernelsForTesting("no such build"));
}

// Unrotated bilinear sampling works each column's taps out once per draw;
// it gives the bytes of the general path (taken here by a shear too small to
// move any sample) at reductions and enlargements, in colour and gray.
TEST(Resample, UnrotatedBilinearIsTheGeneralOneByteForByte)
{
    for (const PixelFormat format : {PixelFormat::rgba8Premultiplied, PixelFormat::gray8}) {
        const int w = 97, h = 61, bpp = bytesPerPixel(format);
        std::vector<uint8_t> bytes(size_t(w) * h * bpp);
        uint32_t state = 12345;
        for (uint8_t& b : bytes) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
        const PixelView image{bytes.data(), uint64_t(w), uint64_t(h), uint64_t(w) * bpp, format};
        for (const double scale : {0.37, 0.984, 1.7, 3.3}) {
            std::vector<uint8_t> pictures[2];
            for (int general = 0; general < 2; ++general) {
                auto context = Context::make(200, 150, PixelFormat::rgba8Premultiplied);
                ASSERT_TRUE(context);
                context->setBlendMode(BlendMode::copy);
                context->setInterpolationQuality(InterpolationQuality::low);
                if (general) context->concat(AffineTransform{1, 0, 1e-300, 1, 0, 0});
                context->drawImage(image, Rect(3.3, 2.1, w * scale, h * scale));
                const PixelView v = context->bitmap().view();
                pictures[general].assign(v.data, v.data + v.rowBytes * size_t(v.height));
            }
            EXPECT_EQ(pictures[0], pictures[1]) << scale;
        }
    }
}

// Every build of unrotated bilinear sampling's row and column passes gives the
// bytes of the general path: widths that end inside a vector block, images of a pixel
// or two (both columns the same), reductions and enlargements at several
// sub-pixel phases, images cut by the target's edges and edges clamped.
TEST(Resample, EveryBuildOfUnrotatedBilinearSamplingGivesTheGeneralPathsBytes)
{
    uint32_t state = 777;
    const auto draw = [&](const PixelView& image, const Rect& place, bool general) {
        auto context = Context::make(61, 9, PixelFormat::rgba8Premultiplied);
        context->setBlendMode(BlendMode::copy);
        context->setInterpolationQuality(InterpolationQuality::low);
        if (general) context->concat(AffineTransform{1, 0, 1e-300, 1, 0, 0});
        context->drawImage(image, place);
        const PixelView v = context->bitmap().view();
        return std::vector<uint8_t>(v.data, v.data + v.rowBytes * size_t(v.height));
    };
    const std::vector<std::string_view> builds = availableResampleKernels();
    for (const int w : {1, 2, 3, 8, 9, 31, 97}) {
        std::vector<uint8_t> bytes(size_t(w) * 5 * 4);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
        const PixelView image = PixelView::rgba(bytes.data(), w, 5, size_t(w) * 4);
        for (const double scale : {0.37, 0.984, 1.0, 1.7, 7.3})
            for (const double x : {-13.6, 0.0, 0.25, 0.5, 2.77, 40.1}) {
                const Rect place(x, 0.3, w * scale * (w < 9 ? 5 : 1), 8);
                const std::vector<uint8_t> expected = draw(image, place, true);
                for (std::string_view build : builds) {
                    ASSERT_TRUE(forceResampleKernelsForTesting(build));
                    EXPECT_EQ(draw(image, place, false), expected) << build << " w " << w << " scale " << scale << " x " << x;
                }
            }
    }
    EXPECT_TRUE(forceResampleKernelsForTesting(""));
}

// An image drawn turned and smaller with the high-quality filter is first
// resized to its drawn size, rounded up: a size that is a whole number but
// for the rounding of the drawing's mapping (120 × 80 at 75 % or 60 %) is
// that number, so the picture is the one drawn from the image resized to it
// beforehand (a pixel more moved every resized pixel, by up to 30 levels at
// hard edges).
TEST(Resample, ATurnedReductionToAWholeSizeResizesToThatSize)
{
    const int w = 120, h = 80;
    std::vector<uint8_t> bytes(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bytes[size_t(y) * w + size_t(x)] = uint8_t((x * 255 / (w - 1) + 21 * y) % 256);
    const PixelView image{bytes.data(), uint64_t(w), uint64_t(h), uint64_t(w), PixelFormat::gray8};
    for (const double scale : {0.75, 0.6}) {
        const auto resized = resizeHighQuality(image, int64_t(w * scale), int64_t(h * scale));
        ASSERT_TRUE(resized);
        std::vector<uint8_t> pictures[2];
        for (int before = 0; before < 2; ++before) {
            auto context = Context::make(160, 120, PixelFormat::rgba8Premultiplied);
            ASSERT_TRUE(context);
            context->setInterpolationQuality(InterpolationQuality::high);
            // A folder's box turned 30° about its centre, at a zoom, as the canvas places it.
            context->concat(AffineTransform::scale(scale, scale).concatenating(AffineTransform::translation(27.5, 22.5)));
            context->concat(AffineTransform::rotation(std::numbers::pi / 6).concatenating(AffineTransform::translation(68, 46)));
            context->clipToMask(Rect(-w / 2.0, -h / 2.0, w, h), before ? resized->view() : image);
            context->concat(*context->transform().inverted());
            context->setFillColor(Color{1, 1, 1, 1});
            context->fillRect(Rect(0, 0, 160, 120));
            const PixelView v = context->bitmap().view();
            pictures[before].assign(v.data, v.data + v.rowBytes * size_t(v.height));
        }
        EXPECT_EQ(pictures[0], pictures[1]) << scale;
    }
}

// A turned image drawn smaller is reduced on the whole image's grid, whatever
// part of it a drawing shows: a region drawn alone (a canvas redrawing a
// dirty rectangle) is that region of the whole drawing, hard edges and all
// (the part's own grid put seams of up to 30 levels into a canvas).
TEST(Resample, ATurnedReductionDrawnInPartIsThatPartOfTheWhole)
{
    const int w = 120, h = 80;
    std::vector<uint8_t> bytes(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bytes[size_t(y) * w + size_t(x)] = uint8_t((x * 255 / (w - 1) + 21 * y) % 256);
    const PixelView image{bytes.data(), uint64_t(w), uint64_t(h), uint64_t(w), PixelFormat::gray8};
    const IntRect part{70, 50, 30, 20};
    for (const double scale : {0.75, 0.5, 0.37}) {
        std::vector<uint8_t> pictures[2];
        for (int inPart = 0; inPart < 2; ++inPart) {
            auto context = Context::make(160, 120, PixelFormat::rgba8Premultiplied);
            ASSERT_TRUE(context);
            if (inPart) context->clipToRect(part.toRect());
            context->setInterpolationQuality(InterpolationQuality::high);
            context->concat(AffineTransform::scale(scale, scale).concatenating(AffineTransform::translation(27.5, 22.5)));
            context->concat(AffineTransform::rotation(std::numbers::pi / 6).concatenating(AffineTransform::translation(68, 46)));
            context->clipToMask(Rect(-w / 2.0, -h / 2.0, w, h), image);
            context->concat(*context->transform().inverted());
            context->setFillColor(Color{1, 1, 1, 1});
            context->fillRect(Rect(0, 0, 160, 120));
            const PixelView v = context->bitmap().view();
            for (int64_t y = part.y; y < part.y + part.height; ++y)
                pictures[inPart].insert(pictures[inPart].end(), v.row(uint64_t(y)) + part.x * 4,
                                        v.row(uint64_t(y)) + (part.x + part.width) * 4);
        }
        EXPECT_EQ(pictures[0], pictures[1]) << scale;
    }
}

} // namespace
} // namespace lv::gfx
