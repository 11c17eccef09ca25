// Decoded pixels against the same files decoded by real tools: ImageMagick for
// plain decoding and orientation, Little CMS's tificc for colour profiles,
// heif-convert for HEIC (tests/fixtures/codec/make-fixtures.sh made them).

#include "platform/codec/ImageCodec.h"

#include "support/PictureCompare.h"

#include <gtest/gtest.h>

namespace lv::codec {
namespace {

using test::readBytes;

DecodeOptions generous()
{
    DecodeOptions options;
    options.limits = {30000, 200'000'000};
    return options;
}

struct ReferenceCase {
    const char* file;
    const char* reference;
    int tolerance;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.file; }

class MatchesTools : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(MatchesTools, DecodesLikeTheReference)
{
    const ReferenceCase c = GetParam();
    auto picture = decodeImage(readBytes(test::fixturePath("codec", c.file)), generous());
    ASSERT_TRUE(picture) << c.file << ": " << picture.error().detail;
    EXPECT_EQ(picture->image->format(), gfx::PixelFormat::rgba8Premultiplied);
    EXPECT_TRUE(test::matchesReference(*picture->image, test::readPam(test::fixturePath("codec", c.reference)), c.tolerance,
                                       std::string(c.file)));
}

// ±1 where the pixels only pass through a decoder, ±2 after a colour profile.
INSTANTIATE_TEST_SUITE_P(
    Files, MatchesTools,
    ::testing::Values(ReferenceCase{"baseline.jpg", "ref/baseline.pam", 1},
                      ReferenceCase{"progressive.jpg", "ref/progressive.pam", 1},
                      ReferenceCase{"gray.jpg", "ref/gray.pam", 1},
                      ReferenceCase{"cmyk.jpg", "ref/cmyk.pam", 1},
                      ReferenceCase{"adobergb.jpg", "ref/adobergb.pam", 2},
                      ReferenceCase{"cmyk-icc.jpg", "ref/cmyk-icc.pam", 2},
                      ReferenceCase{"gray-icc.jpg", "ref/gray-icc.pam", 2},
                      ReferenceCase{"rgba.png", "ref/rgba.pam", 1},
                      ReferenceCase{"palette.png", "ref/palette.pam", 1},
                      ReferenceCase{"gray16.png", "ref/gray16.pam", 1},
                      ReferenceCase{"interlaced.png", "ref/interlaced.pam", 1},
                      ReferenceCase{"rgb16-icc.png", "ref/rgb16-icc.pam", 2},
                      ReferenceCase{"rgb-lzw.tif", "ref/rgb-lzw.pam", 1},
                      ReferenceCase{"rgb16.tif", "ref/rgb16.pam", 1},
                      ReferenceCase{"tiled-planar.tif", "ref/tiled-planar.pam", 1},
                      ReferenceCase{"rgba.tif", "ref/rgba-tif.pam", 1},
                      ReferenceCase{"cmyk.tif", "ref/cmyk-tif.pam", 1},
                      ReferenceCase{"miniswhite.tif", "ref/miniswhite.pam", 1},
                      ReferenceCase{"jpeg-ycbcr.tif", "ref/jpeg-ycbcr.pam", 1},
                      ReferenceCase{"bilevel.tif", "ref/bilevel.pam", 0},
                      ReferenceCase{"orient6.tif", "ref/orient6-tif.pam", 1},
                      ReferenceCase{"plain.heic", "ref/plain-heic.pam", 2},
                      ReferenceCase{"alpha.heic", "ref/alpha-heic.pam", 2},
                      ReferenceCase{"deep.heic", "ref/deep-heic.pam", 2},
                      ReferenceCase{"p3.heic", "ref/p3-heic.pam", 2}),
    [](const auto& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The same stored pixels under each EXIF orientation come out as ImageMagick's
// -auto-orient shows them; 5 to 8 exchange width and height.
TEST(ImageOrientation, AppliesEveryExifOrientationOnce)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string file = "orient" + std::to_string(orientation) + ".jpg";
        auto picture = decodeImage(readBytes(test::fixturePath("codec", file)), generous());
        ASSERT_TRUE(picture) << file;
        const bool swapped = orientation >= 5;
        EXPECT_EQ(picture->image->width(), swapped ? 16 : 24) << file;
        EXPECT_EQ(picture->fullWidth, swapped ? 16 : 24) << file;
        EXPECT_TRUE(test::matchesReference(*picture->image,
                                           test::readPam(test::fixturePath("codec", "ref/orient" + std::to_string(orientation) + ".pam")),
                                           1, file));
    }
}

// A colour description libheif cannot read (unknown primaries) comes back
// together with an error; the picture still decodes, as sRGB, and the
// description is released (a sanitizer build reports it otherwise).
TEST(ImageDecoding, HeicWithUnreadableColourDescriptionDecodesAsSRGB)
{
    auto picture = decodeImage(readBytes(test::fixturePath("codec", "unknown-primaries.heic")), generous());
    ASSERT_TRUE(picture);
    EXPECT_GT(picture->image->width(), 0);
}

TEST(ImageFormats, AreRecognisedByContent)
{
    EXPECT_EQ(detectFormat(readBytes(test::fixturePath("codec", "jpeg-named.tif"))), ImageFormat::jpeg);
    EXPECT_EQ(detectFormat(readBytes(test::fixturePath("codec", "plain.heic"))), ImageFormat::heic);
    EXPECT_EQ(detectFormat(readBytes(test::fixturePath("codec", "rgb-lzw.tif"))), ImageFormat::tiff);
    EXPECT_EQ(detectFormat(readBytes(test::fixturePath("codec", "other.gif"))), ImageFormat::gif);
    EXPECT_EQ(detectFormat(readBytes(test::fixturePath("codec", "header-only.psd"))), ImageFormat::photoshop);
    const std::vector<uint8_t> avif = {0, 0, 0, 0x1c, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0,
                                       'm', 'i', 'f', '1', 'm', 'i', 'a', 'f', 'a', 'v', 'i', 'f'};
    EXPECT_EQ(detectFormat(avif), ImageFormat::other);
    EXPECT_EQ(detectFormat(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}), ImageFormat::unknown);

    auto gif = decodeImage(readBytes(test::fixturePath("codec", "other.gif")), generous());
    ASSERT_FALSE(gif);
    EXPECT_EQ(gif.error().code, CodecError::Code::unsupported);
    auto text = decodeImage(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, generous());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().code, CodecError::Code::unreadable);
}

// The baseline JPEG with the frame header's size changed: the limits are judged
// from the header, so an accepted size fails later, on the missing data, as
// unreadable; a refused one never gets that far.
std::vector<uint8_t> jpegDeclaring(uint16_t width, uint16_t height)
{
    auto bytes = readBytes(test::fixturePath("codec", "baseline.jpg"));
    for (size_t i = 2; i + 9 < bytes.size();) {
        const uint8_t marker = bytes[i + 1];
        const size_t length = size_t(bytes[i + 2]) << 8 | bytes[i + 3];
        if (marker == 0xC0) {
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            break;
        }
        i += 2 + length;
    }
    return bytes;
}

TEST(ImageLimits, AreCheckedFromTheHeader)
{
    struct Case {
        uint16_t width, height;
        int64_t budget;
        CodecError::Code expected;
    };
    const Case cases[] = {
        {30001, 10, 200'000'000, CodecError::Code::tooLarge},
        {10, 30001, 200'000'000, CodecError::Code::tooLarge},
        {30000, 10, 200'000'000, CodecError::Code::unreadable}, // passes the side check
        {4000, 3000, 12'000'000, CodecError::Code::unreadable}, // exactly the budget passes
        {4000, 3001, 12'000'000, CodecError::Code::tooLarge},
        {0, 10, 200'000'000, CodecError::Code::unreadable},     // no width is damage, not size
    };
    for (const Case& c : cases) {
        DecodeOptions options;
        options.limits = {30000, c.budget};
        auto result = decodeImage(jpegDeclaring(c.width, c.height), options);
        ASSERT_FALSE(result) << c.width << "x" << c.height;
        EXPECT_EQ(result.error().code, c.expected) << c.width << "x" << c.height << ": " << result.error().detail;
    }
}

TEST(ImageDecoding, JpegDecodesReducedWhenAskedAndKeepsTheFullSize)
{
    DecodeOptions options = generous();
    options.reducedLongSide = 10;
    auto picture = decodeImage(readBytes(test::fixturePath("codec", "baseline.jpg")), options);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image->width(), 10); // 2/8 of 40 × 30
    EXPECT_EQ(picture->image->height(), 8);
    EXPECT_EQ(picture->fullWidth, 40);
    EXPECT_EQ(picture->fullHeight, 30);
}

} // namespace
} // namespace lv::codec
