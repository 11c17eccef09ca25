#include "psd/PSDBuilder.h"
#include "psd/PSDReader.h"

#include <gtest/gtest.h>

using namespace lv::psd;
using namespace lv::psd::test;

namespace {

constexpr int64_t bigBudget = 800'000'000;

std::vector<uint8_t> rgbaOf(const lv::gfx::ImageRef& image)
{
    const auto view = image->pixels();
    std::vector<uint8_t> out;
    for (int y = 0; y < int(view.height); ++y) out.insert(out.end(), view.row(y), view.row(y) + size_t(view.width) * 4);
    return out;
}

TestLayer smallLayer()
{
    return pixelLayer(0, 0, 1, 1, {1}, {2}, {3}, {});
}

TEST(PSDComposite, RawAndPackBitsPlanesInPSDAndPSB)
{
    // Large enough for the rows to be decoded in parallel; a fourth channel
    // without a negative layer count is a saved selection, not transparency.
    const int w = 301, h = 300;
    std::vector<ByteVector> planes(4, ByteVector(size_t(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            planes[0][i] = uint8_t(x), planes[1][i] = uint8_t(y), planes[2][i] = uint8_t(x < 100 ? 7 : x * y);
            planes[3][i] = uint8_t(x % 3 ? 0 : 90);
        }
    for (const bool psb : {false, true})
        for (const bool rle : {false, true}) {
            SCOPED_TRACE(testing::Message() << "psb " << psb << " rle " << rle);
            TestDocument d;
            d.width = w, d.height = h, d.version = psb ? 2 : 1, d.channels = 4;
            d.layers = {smallLayer()};
            d.composite = rle ? rleComposite(planes, w, h, psb) : rawComposite(planes);
            auto image = readCompositeImage(buildPSD(d), bigBudget);
            ASSERT_TRUE(image) << image.error().message();
            ASSERT_EQ((*image)->width(), w);
            ASSERT_EQ((*image)->height(), h);
            const std::vector<uint8_t> pixels = rgbaOf(*image);
            bool same = true;
            for (size_t i = 0; i < size_t(w) * h && same; ++i)
                same = pixels[4 * i] == planes[0][i] && pixels[4 * i + 1] == planes[1][i] &&
                       pixels[4 * i + 2] == planes[2][i] && pixels[4 * i + 3] == 255;
            EXPECT_TRUE(same);
        }
}

TEST(PSDComposite, NegativeLayerCountMakesTheFourthChannelTransparency)
{
    // Colour is stored laid over white: v = s·a/255 + 255 − a, so the
    // premultiplied colour is v + a − 255.
    struct Case {
        uint8_t stored, alpha, premultiplied;
    };
    const Case cases[] = {
        {255, 255, 255}, {40, 255, 40}, {255, 128, 128}, {127, 128, 0}, {191, 128, 64}, {200, 0, 0}, {10, 128, 0},
    };
    const int n = int(std::size(cases));
    ByteVector colour, alpha;
    for (const Case& c : cases) colour.push_back(c.stored), alpha.push_back(c.alpha);
    for (const bool rle : {false, true}) {
        TestDocument d;
        d.width = n, d.height = 1, d.channels = 4, d.layerCountSign = -1;
        d.layers = {smallLayer()};
        const std::vector<ByteVector> planes = {colour, colour, colour, alpha};
        d.composite = rle ? rleComposite(planes, n, 1) : rawComposite(planes);
        auto image = readCompositeImage(buildPSD(d), bigBudget);
        ASSERT_TRUE(image) << image.error().message();
        const std::vector<uint8_t> pixels = rgbaOf(*image);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(pixels[4 * i], cases[i].premultiplied) << i;
            EXPECT_EQ(pixels[4 * i + 2], cases[i].premultiplied) << i;
            EXPECT_EQ(pixels[4 * i + 3], cases[i].alpha) << i;
        }
    }

    // With only three channels there is no transparency to read.
    TestDocument d;
    d.width = 2, d.height = 1, d.layerCountSign = -1;
    d.layers = {smallLayer()};
    d.composite = rawComposite({{9, 9}, {8, 8}, {7, 7}});
    auto image = readCompositeImage(buildPSD(d), bigBudget);
    ASSERT_TRUE(image);
    EXPECT_EQ(rgbaOf(*image), (std::vector<uint8_t>{9, 8, 7, 255, 9, 8, 7, 255}));
}

TEST(PSDComposite, DamagedOrOversizedPicturesAreRefusedBeforeDecoding)
{
    auto document = [](uint32_t w, uint32_t h, ByteVector composite) {
        TestDocument d;
        d.width = w, d.height = h;
        d.composite = std::move(composite);
        return d;
    };
    const ByteVector row4 = {3, 1, 2, 3, 4}; // one PackBits row of 4 bytes
    auto rle = [](std::vector<uint32_t> counts, std::vector<ByteVector> rows) {
        Writer w;
        w.u16(1);
        for (uint32_t c : counts) w.u16(c);
        for (const ByteVector& r : rows) w.append(r);
        return w.bytes;
    };
    const ByteVector fine = rle({5, 5, 5}, {row4, row4, row4});

    struct Case {
        const char* what;
        TestDocument doc;
        int64_t budget;
        PSDError::Code code;
    };
    std::vector<Case> cases = {
        {"row counts cut short", document(4, 1, rle({5, 5}, {})), bigBudget, PSDError::Code::truncated},
        {"counts past the end", document(4, 1, rle({5, 5, 200}, {row4, row4, row4})), bigBudget,
         PSDError::Code::truncated},
        {"a row decoding past its width", document(4, 1, rle({5, 5, 2}, {row4, row4, {4, 9}})), bigBudget,
         PSDError::Code::truncated},
        {"a row ending short", document(4, 1, rle({5, 5, 4}, {row4, row4, {2, 1, 2, 3}})), bigBudget,
         PSDError::Code::truncated},
        {"raw planes too short", document(4, 1, {0, 0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3}), bigBudget,
         PSDError::Code::truncated},
        {"huge declared picture, little data", document(30000, 6666, fine), bigBudget, PSDError::Code::truncated},
        {"huge declared picture, raw", document(30000, 6666, {0, 0, 1}), bigBudget, PSDError::Code::truncated},
        {"over the budget", document(4, 1, fine), 3, PSDError::Code::tooLarge},
        {"over the side limit", document(30001, 1, fine), bigBudget, PSDError::Code::tooLarge},
        {"over the document limit", document(30000, 6667, fine), bigBudget, PSDError::Code::tooLarge},
        {"ZIP", document(4, 1, {0, 2, 0, 0}), bigBudget, PSDError::Code::unsupportedCompression},
        {"no picture at all", document(4, 1, {}), bigBudget, PSDError::Code::truncated},
    };
    Case twoChannels{"two channels", document(4, 1, fine), bigBudget, PSDError::Code::truncated};
    twoChannels.doc.channels = 2;
    cases.push_back(twoChannels);
    Case deep{"16-bit", document(4, 1, fine), bigBudget, PSDError::Code::unsupportedDepth};
    deep.doc.depth = 16;
    cases.push_back(deep);
    Case cmyk{"CMYK", document(4, 1, fine), bigBudget, PSDError::Code::unsupportedColorMode};
    cmyk.doc.colorMode = 4;
    cases.push_back(cmyk);

    for (const Case& c : cases) {
        auto image = readCompositeImage(buildPSD(c.doc), c.budget);
        ASSERT_FALSE(image) << c.what;
        EXPECT_EQ(image.error().code, c.code) << c.what;
    }
    auto ok = readCompositeImage(buildPSD(document(4, 1, fine)), 4);
    ASSERT_TRUE(ok);
    EXPECT_EQ(rgbaOf(*ok), (std::vector<uint8_t>{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255}));
}

} // namespace
